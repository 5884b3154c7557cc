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

void CRecentFileList::Add(const QString& strPathName)
{
    if (strPathName.isEmpty())
        return;
    const QString path = QDir::cleanPath(QFileInfo(strPathName).absoluteFilePath());
    m_arrNames.removeAll(path);
    m_arrNames.prepend(path);
    while (m_arrNames.size() > m_nSize)
        m_arrNames.removeLast();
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
        const QString path = settings.value(m_strEntryFormat.arg(i + 1)).toString();
        if (!path.isEmpty() && !m_arrNames.contains(path))
            m_arrNames << path;
    }
}

void CRecentFileList::WriteList() const
{
    QSettings settings;
    settings.beginGroup(m_strSection);
    for (int i = 0; i < m_nSize; ++i) {
        const QString key = m_strEntryFormat.arg(i + 1);
        if (i < m_arrNames.size())
            settings.setValue(key, m_arrNames[i]);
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
    QString name = AbbreviatePath(QDir::toNativeSeparators(m_arrNames.value(nIndex)), m_nMaxDisplayLength);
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
