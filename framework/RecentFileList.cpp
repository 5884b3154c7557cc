#include "framework/RecentFileList.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QSettings>

CRecentFileList::CRecentFileList(unsigned nStartID, const QString& strSection, const QString& strEntryFormat,
    int nSize, int nMaxDisplayLength)
    : m_nStartID(nStartID)
    , m_strSection(strSection)
    , m_strEntryFormat(strEntryFormat)
    , m_nSize(nSize)
    , m_nMaxDisplayLength(nMaxDisplayLength)
{ }

namespace {

// Between the paths of an entry of several files: the one character no path holds.
constexpr QChar kPathSeparator = QChar(0);

} // namespace

void CRecentFileList::Add(const QString& strPathName)
{
    Add(QStringList { strPathName });
}

void CRecentFileList::Add(const QStringList& paths)
{
    if (paths.isEmpty() || paths.contains(QString()))
        return;
    QStringList cleaned;
    for (const QString& strPath : paths)
        cleaned << QDir::cleanPath(QFileInfo(strPath).absoluteFilePath());
    const QString entry = cleaned.join(kPathSeparator);
    m_arrNames.removeAll(entry);
    m_arrNames.prepend(entry);
    while (m_arrNames.size() > m_nSize)
        m_arrNames.removeLast();
}

QStringList CRecentFileList::EntryPaths(const QString& strEntry)
{
    return strEntry.split(kPathSeparator, Qt::SkipEmptyParts);
}

void CRecentFileList::Remove(int nIndex)
{
    if (nIndex >= 0 && nIndex < m_arrNames.size())
        m_arrNames.removeAt(nIndex);
}

void CRecentFileList::ReadList()
{
    m_arrNames.clear();
    QSettings settings;
    settings.beginGroup(m_strSection);
    for (int i = 0; i < m_nSize; ++i) {
        // A single file is a plain string, files opened together a list.
        QStringList paths = settings.value(m_strEntryFormat.arg(i + 1)).toStringList();
        paths.removeAll(QString());
        const QString entry = paths.join(kPathSeparator);
        if (!entry.isEmpty() && !m_arrNames.contains(entry))
            m_arrNames << entry;
    }
}

void CRecentFileList::WriteList() const
{
    QSettings settings;
    settings.beginGroup(m_strSection);
    for (int i = 0; i < m_nSize; ++i) {
        const QString key = m_strEntryFormat.arg(i + 1);
        const QStringList paths = EntryPaths(m_arrNames.value(i));
        if (paths.size() == 1)
            settings.setValue(key, paths.constFirst());
        else if (!paths.isEmpty())
            settings.setValue(key, paths);
        else
            settings.remove(key);
    }
    settings.endGroup();
    settings.sync();
}

QString CRecentFileList::AbbreviatePath(const QString& strPath, int nMaxLength)
{
    if (strPath.size() <= nMaxLength)
        return strPath;
    const QString ellipsis = QStringLiteral("...");
    QStringList parts = strPath.split(QLatin1Char('/'));
    const QString name = parts.last();
    const QString root = strPath.startsWith(QLatin1Char('/')) ? QStringLiteral("/") : QString();
    // root + ".../" + name must fit, else the name alone, cut when even that is too long.
    if (root.size() + ellipsis.size() + 1 + name.size() > nMaxLength) {
        if (name.size() <= nMaxLength)
            return name;
        return name.left(qMax(0, nMaxLength - ellipsis.size())) + ellipsis;
    }
    QString tail = name;
    for (int i = parts.size() - 2; i > 0 || (i == 0 && root.isEmpty()); --i) {
        const QString longer = parts[i] + QLatin1Char('/') + tail;
        if (root.size() + ellipsis.size() + 1 + longer.size() > nMaxLength)
            break;
        tail = longer;
        if (i == 0)
            break;
    }
    return root + ellipsis + QLatin1Char('/') + tail;
}

QString CRecentFileList::GetDisplayName(int nIndex) const
{
    // Files opened together: the first one's path, then the others' names.
    const QStringList paths = EntryPaths(m_arrNames.value(nIndex));
    QString name = AbbreviatePath(QDir::toNativeSeparators(paths.value(0)), m_nMaxDisplayLength);
    for (int i = 1; i < paths.size(); ++i)
        name += QStringLiteral(" + ") + QFileInfo(paths[i]).fileName();
    name.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return QStringLiteral("&%1 %2").arg(nIndex + 1).arg(name);
}

void CRecentFileList::UpdateMenu(QMenu* pMenu, QAction* pPlaceholder, const QString& strEmptyText) const
{
    if (!pMenu || !pPlaceholder)
        return;
    const QList<QAction*> actions = pMenu->actions();
    for (QAction* action : actions) {
        const unsigned nID = action->data().toUInt();
        if (action != pPlaceholder && nID > m_nStartID && nID < m_nStartID + 16) {
            pMenu->removeAction(action);
            delete action;
        }
    }
    if (m_arrNames.isEmpty()) {
        pPlaceholder->setText(strEmptyText);
        pPlaceholder->setEnabled(false);
        return;
    }
    pPlaceholder->setText(GetDisplayName(0));
    pPlaceholder->setEnabled(true);
    const int at = pMenu->actions().indexOf(pPlaceholder);
    QAction* before = pMenu->actions().value(at + 1);
    for (int i = 1; i < m_arrNames.size(); ++i) {
        auto* action = new QAction(GetDisplayName(i), pMenu);
        action->setData(m_nStartID + i);
        pMenu->insertAction(before, action);
    }
}
