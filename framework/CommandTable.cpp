#include "framework/CommandTable.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QTextStream>

namespace {

QString unescape(const QString& field)
{
    if (field == QLatin1String("-"))
        return QString();
    QString out;
    out.reserve(field.size());
    for (int i = 0; i < field.size(); ++i) {
        if (field[i] == QLatin1Char('\\') && i + 1 < field.size()) {
            const QChar next = field[i + 1];
            if (next == QLatin1Char('t') || next == QLatin1Char('n') || next == QLatin1Char('\\')) {
                out += next == QLatin1Char('t') ? QLatin1Char('\t')
                    : next == QLatin1Char('n')  ? QLatin1Char('\n')
                                                : QLatin1Char('\\');
                ++i;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

// The data lines of a table: comments and blank lines dropped, trailing carriage returns removed.
QStringList readLines(const QString& path, QStringList* pErrors)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        pErrors->append(QStringLiteral("cannot read %1").arg(path));
        return {};
    }
    QTextStream in(&file);
    in.setEncoding(QStringConverter::Utf8);
    QStringList lines;
    while (!in.atEnd()) {
        QString line = in.readLine();
        while (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.trimmed().isEmpty() || line.trimmed().startsWith(QLatin1Char('#')))
            continue;
        lines << line;
    }
    return lines;
}

} // namespace

const CCommandTable& CCommandTable::Get()
{
    static const CCommandTable table;
    return table;
}

CCommandTable::CCommandTable()
{
    ReadCommands();
    ReadMenus();
    ReadAccelerators();
    ReadStrings();
}

void CCommandTable::ReadCommands()
{
    for (const QString& line : readLines(QStringLiteral(":/commands.tsv"), &m_errors)) {
        const QStringList f = line.split(QLatin1Char('\t'));
        if (f.size() != 6) {
            m_errors << QStringLiteral("commands.tsv: %1 fields in \"%2\"").arg(f.size()).arg(line);
            continue;
        }
        CommandInfo info;
        bool ok = false;
        info.nID = f[0].toUInt(&ok);
        info.strName = f[1];
        info.strMenuText = unescape(f[2]);
        info.bHasString = f[3] != QLatin1String("-");
        info.strString = unescape(f[3]);
        info.nToolbarSlot = f[4] == QLatin1String("-") ? 0 : f[4].toInt();
        info.strImage = unescape(f[5]);
        if (!ok || info.strName.isEmpty())
            m_errors << QStringLiteral("commands.tsv: bad row \"%1\"").arg(line);
        else
            m_commands << info;
    }
}

void CCommandTable::ReadMenus()
{
    QList<MenuEntry>* pMenu = nullptr;
    MenuEntry* pPopup = nullptr;
    for (const QString& line : readLines(QStringLiteral(":/menus.txt"), &m_errors)) {
        const bool indented = line.startsWith(QLatin1Char('\t')) || line.startsWith(QLatin1Char(' '));
        const QStringList f = line.trimmed().split(QLatin1Char('\t'));
        if (!indented && f[0] == QLatin1String("menu") && f.size() == 2) {
            m_menus.append(qMakePair(f[1].toInt(), QList<MenuEntry>()));
            pMenu = &m_menus.last().second;
            pPopup = nullptr;
        } else if (!indented && f[0] == QLatin1String("popup") && f.size() == 2 && pMenu) {
            MenuEntry popup;
            popup.kind = MenuEntry::Popup;
            popup.strText = f[1];
            pMenu->append(popup);
            pPopup = &pMenu->last();
        } else if (!indented && f[0] == QLatin1String("end")) {
            pPopup = nullptr;
        } else if (indented && pPopup) {
            MenuEntry entry;
            if (f[0] == QLatin1String("-")) {
                entry.kind = MenuEntry::Separator;
            } else {
                entry.nID = IdByName(f[0]);
                if (!entry.nID) {
                    m_errors << QStringLiteral("menus.txt: unknown command %1").arg(f[0]);
                    continue;
                }
                entry.strText = Find(entry.nID)->strMenuText;
                for (int i = 1; i < f.size(); ++i) {
                    if (f[i] == QLatin1String("greyed"))
                        entry.bGreyed = true;
                    else if (f[i] == QLatin1String("text") && i + 1 < f.size())
                        entry.strText = unescape(f[++i]);
                    else
                        m_errors << QStringLiteral("menus.txt: unknown flag %1").arg(f[i]);
                }
            }
            pPopup->children.append(entry);
        } else {
            m_errors << QStringLiteral("menus.txt: bad line \"%1\"").arg(line);
        }
    }
}

void CCommandTable::ReadAccelerators()
{
    for (const QString& line : readLines(QStringLiteral(":/accelerators.txt"), &m_errors)) {
        const QStringList f = line.split(QLatin1Char('\t'));
        const QKeySequence key
            = f.size() == 2 ? QKeySequence::fromString(f[0], QKeySequence::PortableText) : QKeySequence();
        const unsigned nID = f.size() == 2 ? IdByName(f[1]) : 0;
        if (key.isEmpty() || key.count() != 1 || !nID) {
            m_errors << QStringLiteral("accelerators.txt: bad line \"%1\"").arg(line);
            continue;
        }
        m_accelerators.append({ key, nID });
    }
}

void CCommandTable::ReadStrings()
{
    for (const QString& line : readLines(QStringLiteral(":/strings.tsv"), &m_errors)) {
        const int tab = line.indexOf(QLatin1Char('\t'));
        if (tab <= 0) {
            m_errors << QStringLiteral("strings.tsv: bad line \"%1\"").arg(line);
            continue;
        }
        const QString key = line.left(tab);
        const QString text = unescape(line.mid(tab + 1));
        const int dash = key.indexOf(QLatin1Char('-'));
        bool okFirst = false, okLast = false;
        const unsigned first = dash > 0 ? key.left(dash).toUInt(&okFirst) : 0;
        const unsigned last = dash > 0 ? key.mid(dash + 1).toUInt(&okLast) : 0;
        if (okFirst && okLast && first <= last) {
            for (unsigned n = first; n <= last; ++n)
                m_strings.append(qMakePair(QString::number(n), text));
        } else {
            m_strings.append(qMakePair(key, text));
        }
    }
}

const CommandInfo* CCommandTable::Find(unsigned nID) const
{
    for (const CommandInfo& info : m_commands)
        if (info.nID == nID)
            return &info;
    return nullptr;
}

unsigned CCommandTable::IdByName(const QString& strName) const
{
    for (const CommandInfo& info : m_commands)
        if (info.strName == strName)
            return info.nID;
    return 0;
}

QList<MenuEntry> CCommandTable::Menu(int nResourceId) const
{
    for (const auto& menu : m_menus)
        if (menu.first == nResourceId)
            return menu.second;
    return {};
}

QList<ToolbarSlot> CCommandTable::Toolbar() const
{
    int nSlots = 0;
    for (const CommandInfo& info : m_commands)
        nSlots = qMax(nSlots, info.nToolbarSlot);
    QList<ToolbarSlot> result(nSlots);
    for (const CommandInfo& info : m_commands)
        if (info.nToolbarSlot > 0)
            result[info.nToolbarSlot - 1] = { info.nID, info.strImage };
    return result;
}

bool CCommandTable::LookupString(const QString& strKey, QString* pText) const
{
    bool isNumber = false;
    const unsigned nID = strKey.toUInt(&isNumber);
    if (isNumber) {
        if (const CommandInfo* info = Find(nID); info && info->bHasString) {
            *pText = info->strString;
            return true;
        }
    }
    for (const auto& entry : m_strings) {
        if (entry.first == strKey) {
            *pText = entry.second;
            return true;
        }
    }
    return false;
}

QString AfxLoadString(unsigned nID)
{
    return AfxLoadString(QString::number(nID));
}

QString AfxTranslateResource(const QString& strText)
{
    if (strText.isEmpty())
        return strText;
    return QCoreApplication::translate("resources", strText.toUtf8().constData());
}

QString AfxLoadString(const QString& strKey)
{
    QString text;
    CCommandTable::Get().LookupString(strKey, &text);
    return AfxTranslateResource(text);
}

QString AfxLoadPrompt(unsigned nID)
{
    return AfxLoadString(nID).section(QLatin1Char('\n'), 0, 0);
}

QString AfxLoadToolTip(unsigned nID)
{
    const QString text = AfxLoadString(nID);
    const int brk = text.indexOf(QLatin1Char('\n'));
    return brk < 0 ? QString() : text.mid(brk + 1);
}
