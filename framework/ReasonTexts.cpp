#include "framework/ReasonTexts.h"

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

QString AfxFileExceptionText(const CFileException& e)
{
    const char* text = QT_TRANSLATE_NOOP("AfxFileException", "访问 %1 时发生未知错误。");
    switch (e.m_cause) {
    case CFileException::none:
    case CFileException::genericException:
        break;
    case CFileException::fileNotFound:
        text = QT_TRANSLATE_NOOP("AfxFileException", "没有找到 %1。");
        break;
    case CFileException::badPath:
        text = QT_TRANSLATE_NOOP("AfxFileException", "%1 的路径无效。");
        break;
    case CFileException::tooManyOpenFiles:
        text = QT_TRANSLATE_NOOP("AfxFileException", "打开的文件太多，无法打开 %1。");
        break;
    case CFileException::accessDenied:
        text = QT_TRANSLATE_NOOP("AfxFileException", "拒绝访问 %1。");
        break;
    case CFileException::invalidFile:
        text = QT_TRANSLATE_NOOP("AfxFileException", "访问 %1 时使用了无效的文件句柄。");
        break;
    case CFileException::removeCurrentDir:
        text = QT_TRANSLATE_NOOP("AfxFileException", "无法删除当前目录 %1。");
        break;
    case CFileException::directoryFull:
        text = QT_TRANSLATE_NOOP("AfxFileException", "目录已满，无法建立 %1。");
        break;
    case CFileException::badSeek:
        text = QT_TRANSLATE_NOOP("AfxFileException", "在 %1 中定位失败。");
        break;
    case CFileException::hardIO:
        text = QT_TRANSLATE_NOOP("AfxFileException", "访问 %1 时发生硬件输入输出错误。");
        break;
    case CFileException::sharingViolation:
        text = QT_TRANSLATE_NOOP("AfxFileException", "访问 %1 时发生共享冲突。");
        break;
    case CFileException::lockViolation:
        text = QT_TRANSLATE_NOOP("AfxFileException", "锁定 %1 中已被锁定的区域失败。");
        break;
    case CFileException::diskFull:
        text = QT_TRANSLATE_NOOP("AfxFileException", "写入 %1 时磁盘已满。");
        break;
    case CFileException::endOfFile:
        text = QT_TRANSLATE_NOOP("AfxFileException", "读取 %1 时已到文件末尾。");
        break;
    }
    const QString name = e.m_strFileName.isEmpty()
        ? QCoreApplication::translate("AfxFileException", "未命名文件")
        : e.m_strFileName;
    return QCoreApplication::translate("AfxFileException", text).arg(name);
}
