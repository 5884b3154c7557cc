#include "framework/Resources.h"

#include <QBitmap>
#include <QFile>
#include <QHash>
#include <QPixmap>
#include <QTextStream>

static void initResourcesOnce()
{
    static bool done = false;
    if (done)
        return;
    done = true;
#ifdef VIZPAIR_HAVE_IMAGES_QRC
    Q_INIT_RESOURCE(images);
#endif
#ifdef VIZPAIR_HAVE_RESOURCES_QRC
    Q_INIT_RESOURCE(resources);
#endif
}

void AfxInitResources()
{
    initResourcesOnce();
}

QCursor AfxLoadCursor(int nResourceId)
{
    initResourcesOnce();
    struct Entry {
        QString file;
        QPoint hotSpot;
    };
    static QHash<int, Entry> table;
    if (table.isEmpty()) {
        QFile file(QStringLiteral(":/cursors/hotspots.txt"));
        if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            QTextStream in(&file);
            while (!in.atEnd()) {
                const QStringList f = in.readLine().simplified().split(QLatin1Char(' '));
                if (f.size() >= 5 && !f[0].startsWith(QLatin1Char('#')))
                    table.insert(f[0].toInt(), { f[2], QPoint(f[3].toInt(), f[4].toInt()) });
            }
        }
    }
    const auto it = table.constFind(nResourceId);
    if (it == table.constEnd())
        return QCursor(Qt::ArrowCursor);
    QString path = it->file;
    if (!path.startsWith(QLatin1Char(':')))
        path = QStringLiteral(":/cursors/") + path;
    const QPixmap pixmap(path);
    if (pixmap.isNull())
        return QCursor(Qt::CrossCursor);
    return QCursor(pixmap, it->hotSpot.x(), it->hotSpot.y());
}

QIcon AfxLoadIcon(const QString& strName)
{
    initResourcesOnce();
    return QIcon(QStringLiteral(":/icons/%1.svg").arg(strName));
}
