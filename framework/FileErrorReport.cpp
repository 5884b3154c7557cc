#include "framework/FileErrorReport.h"

#include "framework/MessageBox.h"

#include <QCoreApplication>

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

void AfxReportFileException(const CFileException& e)
{
    AfxMessageBox(AfxFileExceptionText(e), MB_ICONSTOP);
}
