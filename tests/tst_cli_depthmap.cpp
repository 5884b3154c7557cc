#include "EyeShift.h"
#include "FileBytes.h"
#include "Fixtures.h"
#include "ProgramRun.h"
#include "RealPairs.h"
#include "StereoScene.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QImageWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

// Depth maps out of the converter (the left eye's depth, and the colour eye beside it) and pictures
// that hold one eye with its depth read in as a pair, the right eye drawn from the depth.
namespace {

using Result = ProgramRun;

Result convert(const QStringList& arguments)
{
    return RunProgram(QStringLiteral(VIZPAIR_CLI), arguments);
}

double meanGrey(const QImage& grey, const QRect& area)
{
    double sum = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            sum += qGray(grey.pixel(x, y));
    return sum / (double(area.width()) * area.height());
}

// The ranks of the values, ties sharing their mean rank.
std::vector<double> ranks(const std::vector<double>& values)
{
    std::vector<size_t> order(values.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return values[a] < values[b]; });
    std::vector<double> rank(values.size());
    for (size_t i = 0; i < order.size();) {
        size_t j = i;
        while (j < order.size() && values[order[j]] == values[order[i]])
            ++j;
        for (size_t k = i; k < j; ++k)
            rank[order[k]] = (double(i) + double(j - 1)) / 2;
        i = j;
    }
    return rank;
}

double correlation(const std::vector<double>& a, const std::vector<double>& b)
{
    const double n = double(a.size());
    const double ma = std::accumulate(a.begin(), a.end(), 0.0) / n;
    const double mb = std::accumulate(b.begin(), b.end(), 0.0) / n;
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        ab += (a[i] - ma) * (b[i] - mb);
        aa += (a[i] - ma) * (a[i] - ma);
        bb += (b[i] - mb) * (b[i] - mb);
    }
    return ab / std::sqrt(aa * bb);
}

// The folder of the real pairs that ./test.sh fetches, when it holds the motorcycle.
QString skimageFolder()
{
    return RealPairs::Folder(QStringLiteral("skimage"), QStringLiteral("motorcycle_disp.png"));
}

// Black with a white rectangle: the rectangle near, the rest far.
QImage nearRectangle(int w, int h, const QRect& rect, int nearGrey = 255, int farGrey = 0)
{
    QImage depth(w, h, QImage::Format_Grayscale8);
    depth.fill(farGrey);
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        std::fill(depth.scanLine(y) + rect.left(), depth.scanLine(y) + rect.right() + 1, uchar(nearGrey));
    return depth;
}

QImage beside(const QImage& a, const QImage& b)
{
    QImage out(a.width() + b.width(), a.height(), QImage::Format_RGB32);
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < out.width(); ++x)
            out.setPixel(x, y, x < a.width() ? a.pixel(x, y) : b.pixel(x - a.width(), y));
    return out;
}

QByteArray png(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(image);
    return bytes;
}

// A JPEG of the picture with APP1 segments inserted after its start marker.
QByteArray jpegWith(const QImage& image, const QList<QByteArray>& app1Payloads)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(98);
    writer.write(image);
    QByteArray segments;
    for (const QByteArray& payload : app1Payloads) {
        segments += "\xFF\xE1";
        const quint16 length = quint16(payload.size() + 2);
        segments += char(length >> 8);
        segments += char(length & 0xFF);
        segments += payload;
    }
    return bytes.left(2) + segments + bytes.mid(2);
}

QByteArray xmpPacket(const QByteArray& description)
{
    return QByteArray("http://ns.adobe.com/xap/1.0/") + '\0'
        + "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
          "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" "
          "xmlns:GDepth=\"http://ns.google.com/photos/1.0/depthmap/\" "
          "xmlns:xmpNote=\"http://ns.adobe.com/xmp/note/\" "
        + description + "/></rdf:RDF></x:xmpmeta>";
}


// Columns of distinct colours, 6 pixels wide, that survive JPEG and tell a shift.
QImage bars(int w, int h)
{
    static const QRgb colours[] = { 0xFFE03030, 0xFF30C040, 0xFF3050E0, 0xFFE0D040, 0xFF30D0D0, 0xFFC040C0,
        0xFF202020, 0xFFF0F0F0, 0xFF806040 };
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, colours[(x / 6 + y / 40) % 9]);
    return image;
}

// CRC-32 of a PNG chunk's type and data.
quint32 crc32(const QByteArray& data)
{
    quint32 crc = 0xFFFFFFFFu;
    for (char c : data) {
        crc ^= uchar(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A PNG whose header claims w x h, its checksum right, its data that of a small picture.
QByteArray pngClaiming(quint32 w, quint32 h)
{
    QByteArray bytes = png(nearRectangle(8, 8, QRect(2, 2, 3, 3)));
    qToBigEndian(w, bytes.data() + 16);
    qToBigEndian(h, bytes.data() + 20);
    qToBigEndian(crc32(bytes.mid(12, 17)), bytes.data() + 29);
    return bytes;
}

} // namespace

class TestCliDepthMap : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    QString path(const QString& name) const { return m_dir.filePath(name); }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // A box in front of a wall: the box white, the wall dark, the box's edges where the picture has
    // them (to a few pixels at full size), and the strip of wall that only the left eye sees beside
    // the box as dark as the wall.
    void depthOfScene()
    {
        const StereoScene scene(1920, 1440);
        const QString left = Fixtures::save(scene.Eye(0), path(QStringLiteral("scene_l.png")));
        const QString right = Fixtures::save(scene.Eye(1), path(QStringLiteral("scene_r.png")));
        const QString out = path(QStringLiteral("scene_depth.png"));
        const Result run = convert(
            { QStringLiteral("--format"), QStringLiteral("depth"), left, right, QStringLiteral("-o"), out });
        QCOMPARE(run.exitCode, 0);
        QImage depth(out);
        QCOMPARE(depth.size(), QSize(scene.width, scene.height));
        QVERIFY(depth.isGrayscale());
        const QRect box = scene.Box().toRect();
        const double u = scene.unit;
        const double inside = meanGrey(depth, box.adjusted(8 * u, 8 * u, -8 * u, -8 * u));
        const double wall = meanGrey(depth, QRect(int(20 * u), int(260 * u), int(200 * u), int(80 * u)));
        QVERIFY2(inside > wall + 150, qPrintable(QStringLiteral("box %1, wall %2").arg(inside).arg(wall)));
        // Across each edge of the box, the depth's steepest step lies at the picture's edge itself
        // (between the last pixel outside and the first inside), not spread beside it.
        const double mid = (inside + wall) / 2;
        struct Edge {
            const char* name;
            QRect line; // a row or column along the edge, first inside the box
            QPoint outward; // one pixel out of the box
        };
        const int along = int(10 * u);
        const Edge edges[] = {
            { "top", QRect(box.left() + along, box.top(), box.width() - 2 * along, 1), QPoint(0, -1) },
            { "bottom", QRect(box.left() + along, box.bottom(), box.width() - 2 * along, 1), QPoint(0, 1) },
            { "left", QRect(box.left(), box.top() + along, 1, box.height() - 2 * along), QPoint(-1, 0) },
            { "right", QRect(box.right(), box.top() + along, 1, box.height() - 2 * along), QPoint(1, 0) },
        };
        for (const Edge& edge : edges) {
            QString profile;
            double steepest = 0;
            int at = 0;
            for (int step = -6; step <= 6; ++step) {
                // From `step` pixels into the box (negative: out of it) to one pixel further out.
                const double from = meanGrey(depth, edge.line.translated(-step * edge.outward));
                const double to = meanGrey(depth, edge.line.translated(-(step - 1) * edge.outward));
                profile += QStringLiteral(" %1").arg(int(from));
                if (from - to > steepest)
                    steepest = from - to, at = step;
            }
            QVERIFY2(at == 0 && steepest >= 40,
                qPrintable(QStringLiteral("%1 edge: steepest step %2 at %3 pixels in; profile%4")
                               .arg(QLatin1String(edge.name))
                               .arg(steepest)
                               .arg(at)
                               .arg(profile)));
        }
        // Seen by the left eye only: the wall left of the box, as wide as the disparities differ.
        const int strip = int(scene.BoxDisparity() - scene.WallDisparity());
        const double hidden = meanGrey(depth,
            QRect(box.left() - strip + 4, box.top() + int(10 * u), strip - 8, box.height() - int(20 * u)));
        QVERIFY2(hidden < mid, qPrintable(QStringLiteral("strip %1, middle %2").arg(hidden).arg(mid)));

        // rgbd: the left eye as it was beside the same depth map.
        const QString rgbd = path(QStringLiteral("scene_both.png"));
        QCOMPARE(convert({ QStringLiteral("--format"), QStringLiteral("rgbd"), left, right,
                             QStringLiteral("-o"), rgbd })
                     .exitCode,
            0);
        const QImage both = QImage(rgbd).convertToFormat(QImage::Format_RGB32);
        QCOMPARE(both.size(), QSize(2 * scene.width, scene.height));
        const QImage leftEye = QImage(left).convertToFormat(QImage::Format_RGB32);
        QCOMPARE(both.copy(0, 0, scene.width, scene.height), leftEye);
        QCOMPARE(both.copy(scene.width, 0, scene.width, scene.height),
            depth.convertToFormat(QImage::Format_RGB32));

        // A reader that knows nothing of ours sees the same: Pillow reads the depth map as one grey
        // channel of the eye's size with the same levels in the box and on the wall, and the RGB-D
        // picture at twice the eye's width.
        const QPoint inBox = box.center(), onWall(int(120 * u), int(300 * u));
        const ProgramRun pillow = RunProgram(QStringLiteral("/usr/bin/python3"),
            { QStringLiteral("-c"),
                QStringLiteral("import sys\nfrom PIL import Image\n"
                               "d = Image.open(sys.argv[1]); b = Image.open(sys.argv[2])\n"
                               "p = [int(v) for v in sys.argv[3:7]]\n"
                               "print(d.mode, d.size[0], d.size[1], d.getpixel((p[0], p[1])), "
                               "d.getpixel((p[2], p[3])), b.size[0], b.size[1])"),
                out, rgbd, QString::number(inBox.x()), QString::number(inBox.y()), QString::number(onWall.x()),
                QString::number(onWall.y()) });
        QCOMPARE(pillow.exitCode, 0);
        QCOMPARE(QString::fromUtf8(pillow.out).trimmed(),
            QStringLiteral("L %1 %2 %3 %4 %5 %2")
                .arg(scene.width)
                .arg(scene.height)
                .arg(qGray(depth.pixel(inBox)))
                .arg(qGray(depth.pixel(onWall)))
                .arg(2 * scene.width));
    }

    // Eyes with nothing to match have no depth to show: all of the map is far, and it is written.
    void flatPairIsFar()
    {
        const QString left
            = Fixtures::save(Fixtures::solid(64, 48, 0xFF808080u), path(QStringLiteral("flat_l.png")));
        const QString right
            = Fixtures::save(Fixtures::solid(64, 48, 0xFF808080u), path(QStringLiteral("flat_r.png")));
        const QString out = path(QStringLiteral("flat_depth.png"));
        const Result run = convert(
            { QStringLiteral("--format"), QStringLiteral("depth"), left, right, QStringLiteral("-o"), out });
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        const QImage depth(out);
        QCOMPARE(depth.size(), QSize(64, 48));
        QCOMPARE(meanGrey(depth, depth.rect()), 0.0);
    }

    // The Middlebury motorcycle against its ground truth: after a linear fit of grey to disparity,
    // few pixels more than 2 px off, and the order of depths kept.
    void motorcycleAgainstTruth()
    {
        const QString dir = skimageFolder();
        if (dir.isEmpty())
            QSKIP("the motorcycle pair of python3-skimage is missing: ./test.sh takes it from the package");
        const QString out = path(QStringLiteral("motorcycle_depth.png"));
        QCOMPARE(convert({ QStringLiteral("--format"), QStringLiteral("depth"),
                             QDir(dir).filePath(QStringLiteral("motorcycle_left.png")),
                             QDir(dir).filePath(QStringLiteral("motorcycle_right.png")), QStringLiteral("-o"),
                             out })
                     .exitCode,
            0);
        const QImage depth(out);
        const QImage truth(QDir(dir).filePath(QStringLiteral("motorcycle_disp.png")));
        QCOMPARE(truth.format(), QImage::Format_Grayscale16);
        QCOMPARE(depth.size(), truth.size());
        std::vector<double> grey, disparity;
        for (int y = 0; y < truth.height(); ++y) {
            const quint16* t = reinterpret_cast<const quint16*>(truth.constScanLine(y));
            for (int x = 0; x < truth.width(); ++x)
                if (t[x] != 0) {
                    grey.push_back(qGray(depth.pixel(x, y)));
                    disparity.push_back(t[x] / 256.0);
                }
        }
        QVERIFY(grey.size() > size_t(truth.width()) * truth.height() / 2);
        // disparity ~ a grey + b by least squares.
        const double n = double(grey.size());
        const double mg = std::accumulate(grey.begin(), grey.end(), 0.0) / n;
        const double md = std::accumulate(disparity.begin(), disparity.end(), 0.0) / n;
        double gd = 0, gg = 0;
        for (size_t i = 0; i < grey.size(); ++i) {
            gd += (grey[i] - mg) * (disparity[i] - md);
            gg += (grey[i] - mg) * (grey[i] - mg);
        }
        const double a = gd / gg, b = md - a * mg;
        size_t off = 0;
        for (size_t i = 0; i < grey.size(); ++i)
            off += std::abs(a * grey[i] + b - disparity[i]) > 2;
        const double offShare = double(off) / n;
        const double rank = correlation(ranks(grey), ranks(disparity));
        qInfo("motorcycle: %.1f %% more than 2 px off, rank correlation %.3f", 100 * offShare, rank);
        QVERIFY2(a > 0, "white must be near");
        QVERIFY2(offShare <= 0.15, qPrintable(QString::number(offShare)));
        QVERIFY2(rank >= 0.9, qPrintable(QString::number(rank)));
    }

    // An RGB-D picture, chosen by the option or by its name, becomes a pair whose right eye moves
    // the near rectangle left by the budget; the gap it leaves takes the far side's pixel. A plain
    // side-by-side name keeps opening as one.
    void rgbdInput_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("shift"); // of the near rectangle; -1: read as side by side
        QTest::newRow("--input rgbd") << QStringList { QStringLiteral("--input"), QStringLiteral("rgbd") }
                                      << QStringLiteral("plain.png") << 12;
        QTest::newRow("_rgbd name") << QStringList() << QStringLiteral("photo_rgbd.png") << 12;
        QTest::newRow(".rgbd. name") << QStringList() << QStringLiteral("photo.rgbd.png") << 12;
        QTest::newRow("budget 50") << QStringList { QStringLiteral("--depth-budget"), QStringLiteral("50") }
                                   << QStringLiteral("b50_rgbd.png") << 20;
        QTest::newRow("budget 0") << QStringList { QStringLiteral("--depth-budget"), QStringLiteral("0") }
                                  << QStringLiteral("b0_rgbd.png") << 0;
        QTest::newRow("side by side") << QStringList() << QStringLiteral("sbs.png") << -1;
    }

    void rgbdInput()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, name);
        QFETCH(int, shift);
        const int w = 400, h = 60;
        const QRect rect(150, 20, 100, 20);
        const QImage colour = Fixtures::numbered(w, h, 1);
        const QImage depth = nearRectangle(w, h, rect);
        const QImage input = beside(colour, depth.convertToFormat(QImage::Format_RGB32));
        const QString in = Fixtures::save(input, path(name));
        const QString out = path(QStringLiteral("pair_") + name);
        const Result run = convert(options + QStringList { in, QStringLiteral("-o"), out });
        QCOMPARE(run.exitCode, 0);
        const QImage pair = QImage(out).convertToFormat(QImage::Format_RGB32);
        QCOMPARE(pair.size(), QSize(2 * w, h));
        if (shift < 0) {
            QCOMPARE(pair, input);
            return;
        }
        QCOMPARE(pair.copy(0, 0, w, h), colour);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                int from = x;
                if (y >= rect.top() && y <= rect.bottom()) {
                    if (x >= rect.left() - shift && x <= rect.right() - shift)
                        from = x + shift;
                    else if (x > rect.right() - shift && x <= rect.right())
                        from = rect.right() + 1; // the gap: the far side's pixel
                }
                const QRgb got = pair.pixel(w + x, y);
                if (Fixtures::codeX(got) != from || Fixtures::codeY(got) != y)
                    QFAIL(qPrintable(
                        QStringLiteral("right eye (%1, %2) shows column %3, row %4; expected column %5")
                            .arg(x)
                            .arg(y)
                            .arg(Fixtures::codeX(got))
                            .arg(Fixtures::codeY(got))
                            .arg(from)));
            }
    }

    // A JPEG with a GDepth depth map in its XMP, in the standard packet or in the extended XMP: the
    // rectangle the map calls near moves left by the budget, the rest stays.
    void gdepthInput_data()
    {
        QTest::addColumn<QString>("format"); // GDepth:Format
        QTest::addColumn<int>("nearGrey");
        QTest::addColumn<int>("farGrey");
        QTest::addColumn<bool>("extended");
        // RangeInverse: 0 is Near. RangeLinear between Near 1 and Far 2: 0 is Near, 255 Far.
        QTest::newRow("RangeInverse") << QStringLiteral("RangeInverse") << 0 << 255 << false;
        QTest::newRow("RangeLinear") << QStringLiteral("RangeLinear") << 0 << 255 << false;
        QTest::newRow("extended XMP") << QStringLiteral("RangeInverse") << 0 << 255 << true;
    }

    void gdepthInput()
    {
        QFETCH(QString, format);
        QFETCH(int, nearGrey);
        QFETCH(int, farGrey);
        QFETCH(bool, extended);
        const int w = 400, h = 120;
        const QRect rect(150, 30, 120, 60);
        const QImage colour = bars(w, h);
        // The map at half size, as cameras store it.
        const QByteArray map = png(nearRectangle(w / 2, h / 2,
            QRect(rect.left() / 2, rect.top() / 2, rect.width() / 2, rect.height() / 2), nearGrey, farGrey));
        const QByteArray properties
            = QStringLiteral("GDepth:Format=\"%1\" GDepth:Near=\"1\" GDepth:Far=\"2\" "
                             "GDepth:Mime=\"image/png\" ")
                  .arg(format)
                  .toUtf8();
        QList<QByteArray> segments;
        if (!extended) {
            segments << xmpPacket(properties + "GDepth:Data=\"" + map.toBase64() + "\"");
        } else {
            const QByteArray extension
                = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                  "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
                  "<rdf:Description rdf:about=\"\" "
                  "xmlns:GDepth=\"http://ns.google.com/photos/1.0/depthmap/\" GDepth:Data=\""
                + map.toBase64() + "\"/></rdf:RDF></x:xmpmeta>";
            const QByteArray guid
                = QCryptographicHash::hash(extension, QCryptographicHash::Md5).toHex().toUpper();
            segments << xmpPacket(properties + "xmpNote:HasExtendedXMP=\"" + guid + "\"");
            QByteArray head = QByteArray("http://ns.adobe.com/xmp/extension/") + '\0' + guid;
            char numbers[8];
            qToBigEndian(quint32(extension.size()), numbers);
            qToBigEndian(quint32(0), numbers + 4);
            segments << head + QByteArray(numbers, 8) + extension;
        }
        const QString in
            = path(QStringLiteral("gdepth_%1.jpg").arg(QTest::currentDataTag()).replace(' ', '_'));
        writeAll(in, jpegWith(colour, segments));
        const QString out = path(QStringLiteral("gdepth_pair.png"));
        const Result run = convert({ in, QStringLiteral("-o"), out });
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        const QImage pair = QImage(out).convertToFormat(QImage::Format_RGB32);
        QCOMPARE(pair.size(), QSize(2 * w, h));
        const QImage left = pair.copy(0, 0, w, h), right = pair.copy(w, 0, w, h);
        const int shift = 12; // 30 thousandths of 400
        // Inside the moved rectangle (its edges left out: the map is half size and smoothed).
        const QRect moved(
            rect.left() - shift + 4, rect.top() + 4, rect.width() - shift - 8, rect.height() - 8);
        const double atShift = shiftedDifference(left, right, moved, shift);
        const double unmoved = shiftedDifference(left, right, moved, 0);
        QVERIFY2(
            atShift < 10 && unmoved > 60, qPrintable(QStringLiteral("%1, %2").arg(atShift).arg(unmoved)));
        const QRect far(10, 5, w - 20, rect.top() - 10);
        QVERIFY2(shiftedDifference(left, right, far, 0) < 10, "the far rows moved");
    }

    // Damaged or oversized depth maps are load errors with a reason, and nothing is written.
    void badDepthMaps_data()
    {
        QTest::addColumn<QByteArray>("data"); // GDepth:Data, base64
        QTest::addColumn<QString>("reason");
        QTest::newRow("not a picture") << QByteArray("bm90IGEgcGljdHVyZQ==") << QStringLiteral("depth map");
        QTest::newRow("cut short") << png(nearRectangle(64, 64, QRect(5, 5, 9, 9))).left(60).toBase64()
                                   << QStringLiteral("depth map");
        QTest::newRow("huge") << pngClaiming(60000, 60000).toBase64() << QStringLiteral("too large");
    }

    void badDepthMaps()
    {
        QFETCH(QByteArray, data);
        QFETCH(QString, reason);
        const QString in = path(QStringLiteral("bad_%1.jpg").arg(QTest::currentDataTag()).replace(' ', '_'));
        writeAll(in,
            jpegWith(bars(100, 50),
                { xmpPacket("GDepth:Format=\"RangeInverse\" GDepth:Near=\"1\" GDepth:Far=\"2\" GDepth:Data=\""
                    + data + "\"") }));
        const QString out = path(QStringLiteral("bad_out.png"));
        QFile::remove(out);
        const Result run = convert({ in, QStringLiteral("-o"), out });
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(reason), qPrintable(run.err));
        QVERIFY(!QFile::exists(out));
    }
};

QTEST_GUILESS_MAIN(TestCliDepthMap)
#include "tst_cli_depthmap.moc"
