#include "view/LoadErrorText.h"

#include <QCoreApplication>
#include <QDir>

QString LoadErrorReason(LoadError error)
{
    const char* why = nullptr;
    switch (error) {
    case LoadError::None:
        return QString();
    case LoadError::NotFound:
        why = QT_TRANSLATE_NOOP("LoadError", "文件不存在。");
        break;
    case LoadError::IsFolder:
        why = QT_TRANSLATE_NOOP("LoadError", "这是一个文件夹，不是文件。");
        break;
    case LoadError::CannotRead:
        why = QT_TRANSLATE_NOOP("LoadError", "没有读取它的权限，或读取时出错。");
        break;
    case LoadError::NotAPicture:
        why = QT_TRANSLATE_NOOP("LoadError", "这不是可以识别的图片文件。");
        break;
    case LoadError::Truncated:
        why = QT_TRANSLATE_NOOP("LoadError", "图片不完整或已损坏。");
        break;
    case LoadError::TooLarge:
        why = QT_TRANSLATE_NOOP("LoadError", "图片太大，内存不够。");
        break;
    case LoadError::TooSmall:
        why = QT_TRANSLATE_NOOP("LoadError", "图片太小，分不出左右两幅。");
        break;
    case LoadError::NotAStereoFile:
        why = QT_TRANSLATE_NOOP("LoadError", "这不是完整的立体照片文件（需要左右两幅图）。");
        break;
    }
    return QCoreApplication::translate("LoadError", why);
}

QString LoadErrorText(LoadError error, const QString& strPath)
{
    if (error == LoadError::None)
        return QString();
    return QCoreApplication::translate("LoadError", "无法打开“%1”：%2")
        .arg(QDir::toNativeSeparators(strPath), LoadErrorReason(error));
}
