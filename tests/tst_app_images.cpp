#include "app/AppResources.h"
#include "app/MainFrm.h"
#include "framework/CommandTable.h"
#include "framework/Resources.h"
#include "view/Resource.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>
#include <QtTest>

// The toolbar images, the icon and the cursors, read from the source tree so that a missing,
// broken or mislabelled file fails here rather than as a blank button or an invisible cursor; then
// the tables and every file the program loads, as the program loads them.
class TestImages : public QObject {
    Q_OBJECT

private:
    QString m_resDir;
    QStringList m_listed; // paths relative to res/, as images.qrc gives them

    QString resPath(const QString& relative) const { return m_resDir + QLatin1Char('/') + relative; }

    static int opaqueCount(const QImage& image)
    {
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                count += qAlpha(image.pixel(x, y)) > 0;
        return count;
    }

private slots:
    void initTestCase()
    {
        const QString qrc = QFINDTESTDATA("../res/images.qrc");
        QVERIFY2(!qrc.isEmpty(), "res/images.qrc not found next to tests/");
        m_resDir = QFileInfo(qrc).absolutePath();

        QFile file(qrc);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&file);
        QString prefix;
        while (!xml.atEnd()) {
            xml.readNext();
            if (!xml.isStartElement())
                continue;
            if (xml.name() == QLatin1String("qresource"))
                prefix = xml.attributes().value(QLatin1String("prefix")).toString();
            else if (xml.name() == QLatin1String("file")) {
                QCOMPARE(prefix, QStringLiteral("/"));
                m_listed << xml.readElementText();
            }
        }
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        QVERIFY(!m_listed.isEmpty());

        QVERIFY2(QImageReader::supportedImageFormats().contains("svg"),
            "the Qt SVG image plugin (libqt6svg6) is not installed");
    }

    // A file dropped into res/ but forgotten in the qrc is as broken as a listed file that is gone.
    void qrcMatchesTree()
    {
        for (const QString& relative : std::as_const(m_listed))
            QVERIFY2(QFileInfo::exists(resPath(relative)), qPrintable(relative + " is listed but missing"));

        QStringList onDisk;
        for (const QString& name : QDir(resPath("icons")).entryList({ "*.svg", "*.png" }, QDir::Files))
            onDisk << "icons/" + name;
        for (const QString& name : QDir(resPath("cursors")).entryList({ "*.xpm", "*.txt" }, QDir::Files))
            onDisk << "cursors/" + name;
        for (const QString& relative : std::as_const(onDisk))
            QVERIFY2(m_listed.contains(relative), qPrintable(relative + " is not listed in images.qrc"));
        QCOMPARE(QSet<QString>(m_listed.begin(), m_listed.end()).size(), m_listed.size());
    }

    void svgImages_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("designSize");
        for (const char* name : { "file_open", "file_open_pair", "file_save", "view_fit_window",
                 "view_actual_size", "zoom_in_tool", "zoom_out_tool", "view_anaglyph", "view_side_by_side",
                 "crop_free", "swap_eyes", "shift_right", "shift_left", "shift_down", "shift_up",
                 "rotate_ccw", "rotate_cw" })
            QTest::newRow(name) << QString::fromLatin1(name) << 16;
        QTest::newRow("vizpair") << QStringLiteral("vizpair") << 32;
    }
    void svgImages()
    {
        QFETCH(QString, name);
        QFETCH(int, designSize);
        const QString relative = "icons/" + name + ".svg";
        QVERIFY2(m_listed.contains(relative), qPrintable(relative + " is not listed in images.qrc"));
        const QString path = resPath(relative);

        // Drawn on its own pixel grid, so its natural size is the grid it was designed on.
        QImageReader reader(path);
        QCOMPARE(reader.format(), QByteArray("svg"));
        QCOMPARE(reader.size(), QSize(designSize, designSize));

        reader.setScaledSize(QSize(16, 16));
        const QImage small = reader.read();
        QVERIFY2(!small.isNull(), qPrintable(reader.errorString()));
        QCOMPARE(small.size(), QSize(16, 16));
        // A file Qt cannot draw (an unsupported element, say) renders as a blank square.
        QVERIFY(opaqueCount(small) >= 16);

        const QImage fromIcon = QIcon(path).pixmap(QSize(16, 16)).toImage();
        QCOMPARE(fromIcon.size(), QSize(16, 16));
        QVERIFY(opaqueCount(fromIcon) >= 16);
    }

    // The desktop entry's renderings of the icon.
    void iconRenderings_data()
    {
        QTest::addColumn<int>("size");
        for (int size : { 32, 48, 128, 256 })
            QTest::newRow(qPrintable(QString::number(size))) << size;
    }
    void iconRenderings()
    {
        QFETCH(int, size);
        const QImage image(resPath(QStringLiteral("icons/vizpair-%1.png").arg(size)));
        QVERIFY(!image.isNull());
        QCOMPARE(image.size(), QSize(size, size));
        QVERIFY(image.hasAlphaChannel());
        QVERIFY(opaqueCount(image) > size * size / 2);
    }

    void cursors_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QPoint>("hotSpot");
        QTest::newRow("crop cross") << 106 << "IDC_CROP_CROSS"
                                    << "crop_cross.xpm" << QPoint(15, 15);
        QTest::newRow("crop done") << 131 << "IDC_CROP_DONE"
                                   << "crop_done.xpm" << QPoint(0, 0);
        QTest::newRow("zoom out") << 135 << "IDC_ZOOM_OUT"
                                  << "zoom_out.xpm" << QPoint(5, 5);
        QTest::newRow("zoom in") << 136 << "IDC_ZOOM_IN"
                                 << "zoom_in.xpm" << QPoint(5, 5);
    }
    void cursors()
    {
        QFETCH(int, id);
        QFETCH(QString, name);
        QFETCH(QString, file);
        QFETCH(QPoint, hotSpot);

        QFile table(resPath("cursors/hotspots.txt"));
        QVERIFY(table.open(QIODevice::ReadOnly | QIODevice::Text));
        QStringList row;
        int rows = 0;
        while (!table.atEnd()) {
            const QStringList fields
                = QString::fromUtf8(table.readLine()).split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
            if (fields.isEmpty())
                continue;
            ++rows;
            QCOMPARE(fields.size(), 5);
            if (fields.at(0).toInt() == id)
                row = fields;
        }
        QCOMPARE(rows, 4);
        QCOMPARE(row,
            QStringList({ QString::number(id), name, file, QString::number(hotSpot.x()),
                QString::number(hotSpot.y()) }));
        QVERIFY(m_listed.contains("cursors/" + file));

        const QString path = resPath("cursors/" + file);
        QImage image(path, "XPM");
        QVERIFY(!image.isNull());
        QCOMPARE(image.size(), QSize(32, 32));
        QVERIFY(image.rect().contains(hotSpot));
        // The click point has to be on a drawn pixel or the user cannot aim with it.
        QVERIFY(qAlpha(image.pixel(hotSpot)) == 255);

        int black = 0, white = 0, clear = 0;
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                const QRgb p = image.pixel(x, y);
                if (qAlpha(p) == 0)
                    ++clear;
                else if (p == 0xFF000000u)
                    ++black;
                else if (p == 0xFFFFFFFFu)
                    ++white;
                else
                    QFAIL(qPrintable(QStringLiteral("pixel %1,%2 is #%3").arg(x).arg(y).arg(p, 8, 16)));
            }
        }
        QVERIFY(black > 0 && white > 0 && clear > 0);

        // The file carries its own hot spot too; the two must agree.
        QFile xpm(path);
        QVERIFY(xpm.open(QIODevice::ReadOnly));
        const QRegularExpressionMatch header
            = QRegularExpression("\"32 32 \\d+ 1 (\\d+) (\\d+)\"").match(QString::fromLatin1(xpm.readAll()));
        QVERIFY(header.hasMatch());
        QCOMPARE(QPoint(header.captured(1).toInt(), header.captured(2).toInt()), hotSpot);
    }

    // A misspelt command name or a bad line would make a menu entry or a button vanish.
    void tablesReadCleanly()
    {
        InitAppResources();
        QCOMPARE(CCommandTable::Get().Errors(), QStringList());
    }

    // The message maps route by number, the tables name commands: both must agree.
    void commandNumbers_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<unsigned>("id");
#define COMMAND_ROW(id) QTest::newRow(#id) << QStringLiteral(#id) << unsigned(id)
        COMMAND_ROW(ID_FILE_NEW);
        COMMAND_ROW(ID_FILE_OPEN);
        COMMAND_ROW(ID_FILE_SAVE);
        COMMAND_ROW(ID_FILE_PRINT);
        COMMAND_ROW(ID_FILE_MRU_FILE1);
        COMMAND_ROW(ID_EDIT_UNDO);
        COMMAND_ROW(ID_EDIT_CUT);
        COMMAND_ROW(ID_EDIT_COPY);
        COMMAND_ROW(ID_EDIT_PASTE);
        COMMAND_ROW(ID_APP_ABOUT);
        COMMAND_ROW(ID_APP_EXIT);
        COMMAND_ROW(ID_NEXT_PANE);
        COMMAND_ROW(ID_PREV_PANE);
        COMMAND_ROW(ID_VIEW_TOOLBAR);
        COMMAND_ROW(ID_VIEW_STATUS_BAR);
        COMMAND_ROW(ID_FILE_OPEN_PAIR);
        COMMAND_ROW(ID_CROP_FREE);
        COMMAND_ROW(ID_SWAP_EYES);
        COMMAND_ROW(ID_VIEW_ANAGLYPH);
        COMMAND_ROW(ID_VIEW_SIDE_BY_SIDE);
        COMMAND_ROW(ID_VIEW_FIT_WINDOW);
        COMMAND_ROW(ID_VIEW_ACTUAL_SIZE);
        COMMAND_ROW(ID_CROP_1_1);
        COMMAND_ROW(ID_CROP_5_3);
        COMMAND_ROW(ID_CROP_4_3);
        COMMAND_ROW(ID_CROP_3_2);
        COMMAND_ROW(ID_ZOOM_IN_TOOL);
        COMMAND_ROW(ID_ZOOM_OUT_TOOL);
        COMMAND_ROW(ID_SHIFT_RIGHT);
        COMMAND_ROW(ID_SHIFT_LEFT);
        COMMAND_ROW(ID_SHIFT_DOWN);
        COMMAND_ROW(ID_SHIFT_UP);
        COMMAND_ROW(ID_ROTATE_CCW);
        COMMAND_ROW(ID_ROTATE_CW);
        COMMAND_ROW(ID_PREV_IMAGE);
        COMMAND_ROW(ID_NEXT_IMAGE);
        COMMAND_ROW(ID_CROP_RESET);
        COMMAND_ROW(ID_FILE_EXPORT);
        COMMAND_ROW(ID_AUTO_ALIGN);
        COMMAND_ROW(ID_VIEW_DUBOIS);
        COMMAND_ROW(ID_VIEW_GRAY);
        COMMAND_ROW(ID_RIGHT_TURN_CW);
        COMMAND_ROW(ID_RIGHT_TURN_CCW);
        COMMAND_ROW(ID_RIGHT_ENLARGE);
        COMMAND_ROW(ID_RIGHT_REDUCE);
        COMMAND_ROW(ID_SET_STEREO_WINDOW);
        COMMAND_ROW(ID_WINDOW_TOOL);
        COMMAND_ROW(ID_MATCH_COLOUR);
        COMMAND_ROW(ID_FLOAT_WINDOW_AUTO);
        COMMAND_ROW(ID_FLOAT_WINDOW_HAND);
        COMMAND_ROW(ID_WINDOW_SETTING);
        COMMAND_ROW(ID_VIEW_DEPTH);
        COMMAND_ROW(ID_VIEW_DEPTH_OVERLAY);
        COMMAND_ROW(ID_VIEW_WIGGLE);
        COMMAND_ROW(ID_VIEW_FULL_SCREEN);
        COMMAND_ROW(ID_VIEW_FULL_ROWS);
        COMMAND_ROW(ID_VIEW_FULL_COLUMNS);
        COMMAND_ROW(ID_VIEW_FULL_CHECKERBOARD);
#undef COMMAND_ROW
    }
    void commandNumbers()
    {
        QFETCH(QString, name);
        QFETCH(unsigned, id);
        InitAppResources();
        QCOMPARE(CCommandTable::Get().IdByName(name), id);
    }

    // Each toolbar image, cursor and window-icon rendering the program asks for is compiled in.
    void compiledInFiles()
    {
        InitAppResources();
        const QList<ToolbarSlot> toolbar = CCommandTable::Get().Toolbar();
        QCOMPARE(toolbar.size(), 23);
        for (const ToolbarSlot& slot : toolbar) {
            if (slot.nID != 0)
                QVERIFY2(
                    !AfxLoadIcon(slot.strImage).pixmap(QSize(16, 16)).isNull(), qPrintable(slot.strImage));
        }
        for (int id : { int(IDC_CROP_CROSS), int(IDC_CROP_DONE), int(IDC_ZOOM_OUT), int(IDC_ZOOM_IN) })
            QVERIFY2(!AfxLoadCursor(id).pixmap().isNull(), qPrintable(QString::number(id)));

        CMainFrame frame;
        QVERIFY(frame.LoadFrame(IDR_MAINFRAME, nullptr));
        for (int size : { 32, 48, 128, 256 }) {
            QVERIFY2(QFile::exists(QStringLiteral(":/icons/vizpair-%1.png").arg(size)),
                qPrintable(QString::number(size)));
            QCOMPARE(frame.windowIcon().pixmap(QSize(size, size)).size(), QSize(size, size));
        }
    }
};

QTEST_MAIN(TestImages)
#include "tst_app_images.moc"
