#include "framework/Resources.h"

#include <QFile>
#include <QHash>
#include <QPixmap>
#include <QTextStream>

namespace {

// Every cursor of the hot-spot table, by resource number.
QHash<int, QCursor> readCursors()
{
    QHash<int, QCursor> cursors;
    QFile file(QStringLiteral(":/cursors/hotspots.txt"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return cursors;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QStringList f = in.readLine().simplified().split(QLatin1Char(' '));
        if (f.size() < 5 || f[0].startsWith(QLatin1Char('#')))
            continue;
        QString path = f[2];
        if (!path.startsWith(QLatin1Char(':')))
            path = QStringLiteral(":/cursors/") + path;
        const QPixmap pixmap(path);
        cursors.insert(f[0].toInt(),
            pixmap.isNull() ? QCursor(Qt::CrossCursor) : QCursor(pixmap, f[3].toInt(), f[4].toInt()));
    }
    return cursors;
}

} // namespace

QCursor AfxLoadCursor(int nResourceId)
{
    // The crop and zoom tools ask on every mouse move: the cursors are read once, and never
    // destroyed, as their pixmaps must not outlive the application.
    static const QHash<int, QCursor>* cursors = new QHash<int, QCursor>(readCursors());
    return cursors->value(nResourceId, QCursor(Qt::ArrowCursor));
}

QIcon AfxLoadIcon(const QString& strName)
{
    return QIcon(QStringLiteral(":/icons/%1.svg").arg(strName));
}
