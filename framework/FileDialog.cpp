#include "framework/FileDialog.h"

#include "framework/CommandIds.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>

#include <algorithm>

namespace {

CFileDialog::Responder& testResponder()
{
    static CFileDialog::Responder responder;
    return responder;
}

const QString kLastFolderKey = QStringLiteral("Settings/Last Folder");

void rememberFolder(const QString& strPathName)
{
    QSettings().setValue(kLastFolderKey, QFileInfo(strPathName).absolutePath());
}

} // namespace

CFileDialog::CFileDialog(bool bOpenFileDialog, const QString& strFilter, QWidget* pParentWnd)
    : m_bOpen(bOpenFileDialog)
    , m_strFilter(strFilter)
    , m_pParentWnd(pParentWnd)
    , m_bOverwritePrompt(!bOpenFileDialog)
{ }

CFileDialog::~CFileDialog() = default;

void CFileDialog::SetTestResponder(Responder responder)
{
    testResponder() = std::move(responder);
}

QStringList CFileDialog::ConvertFilter(const QString& strFilter)
{
    QStringList filters;
    const QStringList parts = strFilter.split(QLatin1Char('|'));
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        const QString& text = parts[i];
        if (text.isEmpty())
            break;
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& pattern : patterns)
            if (pattern == QLatin1String("*.*"))
                pattern = QStringLiteral("*");
        // A text that already shows its patterns, such as "vzp文件(*.vzp)", is kept as it is.
        if (text.contains(QLatin1Char('(')))
            filters << text;
        else
            filters << QStringLiteral("%1 (%2)").arg(text, patterns.join(QLatin1Char(' ')));
    }
    return filters;
}

QString CFileDialog::GetInitialFolder() const
{
    if (!m_strPathName.isEmpty())
        return QFileInfo(m_strPathName).absolutePath();
    const QString folder = QSettings().value(kLastFolderKey).toString();
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

int CFileDialog::DoModal()
{
    if (testResponder()) {
        const QString chosen = testResponder()(*this, m_strPathName);
        if (chosen.isEmpty())
            return IDCANCEL;
        m_strPathName = QFileInfo(chosen).absoluteFilePath();
        rememberFolder(m_strPathName);
        return IDOK;
    }

    const QStringList filters = ConvertFilter(m_strFilter);
    QFileDialog dialog(m_pParentWnd);
    if (!m_strTitle.isEmpty())
        dialog.setWindowTitle(m_strTitle);
    dialog.setNameFilters(filters);
    dialog.setAcceptMode(m_bOpen ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    // The open dialogs accept names that do not exist; the loaders decide what to do with them.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, m_bOpen || !m_bOverwritePrompt);
    if (const QString folder = GetInitialFolder(); !folder.isEmpty())
        dialog.setDirectory(folder);
    if (!m_strPathName.isEmpty())
        dialog.selectFile(QFileInfo(m_strPathName).fileName());
    if (m_nFilterIndex > 0 && m_nFilterIndex < filters.size())
        dialog.selectNameFilter(filters[m_nFilterIndex]);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return IDCANCEL;
    m_strPathName = QFileInfo(dialog.selectedFiles().constFirst()).absoluteFilePath();
    m_nFilterIndex = std::max(0, int(filters.indexOf(dialog.selectedNameFilter())));
    rememberFolder(m_strPathName);
    return IDOK;
}

QString CFileDialog::GetPathName() const
{
    return m_strPathName;
}

QString CFileDialog::GetFileName() const
{
    return QFileInfo(m_strPathName).fileName();
}

QString CFileDialog::GetFileExt() const
{
    const QString name = GetFileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1);
}

QString CFileDialog::GetFileTitle() const
{
    const QString name = GetFileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}
