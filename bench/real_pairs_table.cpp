// vizpair_real_pairs_table FOLDER: aligns every real pair of the folder (as scripts/real-pairs.sh lays
// it out) and measures the rows' error of the eyes as they came and as they came out, independently of
// the aligner: SIFT at full size on the eyes themselves, the matches an epipolar geometry explains,
// their vertical distance inside the crop; and by the dense search along rows (DenseRows.h), which
// unlike SIFT sees the corners of a chart's repeated squares. One line per pair.
// VIZPAIR_PROBE=1 adds a line per aligned pair with the aligner's judge, the SIFT measure at other
// epipolar gates and ratios, and the dense search along rows (DenseRows.h); VIZPAIR_PROBE_DIR saves
// the cropped outputs there; VIZPAIR_ONLY=TEXT keeps the pairs whose left file holds TEXT.

#include "engine/align/AutoAlign.h"
#include "engine/align/CvImage.h"
#include "engine/align/DepthReport.h"
#include "engine/pair/StereoPair.h"
#include "DenseRows.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

struct Rows {
    double median = -1, p90 = -1;
    int count = 0;
};

double quantile(std::vector<double> v, double q)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(q * double(v.size() - 1) + 0.5))];
}

// Left-eye pixels inside window count; the right eye is compared as it is (rows only).
Rows measure(const CBitmap& left, const CBitmap& right, const QRect& window, double gate = 8.0, float ratio = 0.7f)
{
    cv::Mat gl, gr;
    cv::cvtColor(CvImage::Wrap(left), gl, cv::COLOR_BGRA2GRAY);
    cv::cvtColor(CvImage::Wrap(right), gr, cv::COLOR_BGRA2GRAY);
    cv::Ptr<cv::SIFT> sift = cv::SIFT::create(8000);
    std::vector<cv::KeyPoint> kl, kr;
    cv::Mat dl, dr;
    sift->detectAndCompute(gl, cv::noArray(), kl, dl);
    sift->detectAndCompute(gr, cv::noArray(), kr, dr);
    Rows rows;
    if (kl.size() < 8 || kr.size() < 8)
        return rows;
    cv::BFMatcher matcher(cv::NORM_L2);
    std::vector<std::vector<cv::DMatch>> knn;
    matcher.knnMatch(dl, dr, knn, 2);
    std::vector<cv::Point2f> pl, pr;
    for (const auto& m : knn)
        if (m.size() == 2 && m[0].distance < ratio * m[1].distance) {
            const cv::Point2f a = kl[size_t(m[0].queryIdx)].pt, b = kr[size_t(m[0].trainIdx)].pt;
            // Both inside the crop: the aligned right eye's black border holds corners of its own.
            if (window.contains(QPoint(int(a.x), int(a.y))) && window.contains(QPoint(int(b.x), int(b.y)))) {
                pl.push_back(a);
                pr.push_back(b);
            }
        }
    // A right point taken by several left ones is a mismatch for all but one of them.
    std::vector<bool> shared(pr.size(), false);
    for (size_t i = 0; i < pr.size(); ++i)
        for (size_t j = i + 1; j < pr.size(); ++j)
            if (std::abs(pr[i].x - pr[j].x) < 0.5f && std::abs(pr[i].y - pr[j].y) < 0.5f
                && (std::abs(pl[i].x - pl[j].x) >= 0.5f || std::abs(pl[i].y - pl[j].y) >= 0.5f))
                shared[i] = shared[j] = true;
    {
        std::vector<cv::Point2f> kl2, kr2;
        for (size_t i = 0; i < pr.size(); ++i)
            if (!shared[i]) {
                kl2.push_back(pl[i]);
                kr2.push_back(pr[i]);
            }
        pl.swap(kl2);
        pr.swap(kr2);
    }
    if (pl.size() < 16)
        return rows;
    std::vector<uchar> inlier;
    // A loose tolerance: it drops gross mismatches, not matches a lens left off the epipolar lines.
    cv::findFundamentalMat(pl, pr, cv::FM_RANSAC, gate, 0.999, inlier);
    std::vector<double> dy;
    for (size_t i = 0; i < pl.size(); ++i)
        if (i < inlier.size() && inlier[i])
            dy.push_back(std::abs(double(pl[i].y) - pr[i].y));
    rows.median = quantile(dy, 0.5);
    rows.p90 = quantile(dy, 0.9);
    rows.count = int(dy.size());
    return rows;
}

const char* outcomeName(const AlignResult& r)
{
    if (r.outcome == AlignResult::kJudgedOff)
        return "judged off (exit 1)";
    if (r.Aligned())
        return r.bUntouched  ? "eyes untouched"
            : r.dRadial != 0 ? "aligned, both eyes, lens"
            : r.bBothEyes    ? "aligned, both eyes"
            : r.bKeystone    ? "aligned, keystone"
                             : "aligned";
    return "refused";
}

// The depth verdict as --report gives it: the comfort, and why when unknown; swapped eyes.
QByteArray verdictOf(const DepthReport& r)
{
    QByteArray text = DepthReport::ComfortName(r.comfort);
    if (r.bRowsTooFar)
        text += " (rows too far)";
    else if (!r.bMeasured)
        text += " (not measured)";
    if (r.bEyesSwapped)
        text += ", swapped";
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: vizpair_real_pairs_table FOLDER\n");
        return 2;
    }
    const QDir root(QString::fromLocal8Bit(argv[1]));
    std::vector<std::pair<QString, QString>> pairs;
    auto add = [&](const QString& l, const QString& r) {
        if (QFileInfo::exists(root.filePath(l)) && QFileInfo::exists(root.filePath(r)))
            pairs.emplace_back(l, r);
    };
    add("opencv/aloeL.jpg", "opencv/aloeR.jpg");
    add("opencv/ambush_5_left.jpg", "opencv/ambush_5_right.jpg");
    add("skimage/motorcycle_left.png", "skimage/motorcycle_right.png");
    add("opencv/left.jpg", "opencv/right.jpg");
    for (int i = 1; i <= 14; ++i)
        add(QString::asprintf("opencv/left%02d.jpg", i), QString::asprintf("opencv/right%02d.jpg", i));
    for (int i = 0; i <= 3; ++i)
        add(QString::asprintf("mrpt/%d_left.jpg", i), QString::asprintf("mrpt/%d_right.jpg", i));
    std::printf("| pair | as it came median / p90 | verdict as it came | out median / p90 | out, dense | kept | "
                "outcome | aligner's p90 | s "
                "| verdict after --align | exit |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|---|\n");
    for (const auto& [l, r] : pairs) {
        if (qEnvironmentVariableIsSet("VIZPAIR_ONLY") && !l.contains(qEnvironmentVariable("VIZPAIR_ONLY")))
            continue;
        CStereoPair pair;
        CDC dc;
        pair.LoadPair(root.filePath(l), root.filePath(r), &dc);
        if (!pair.m_bLoaded) {
            std::printf("| %s | not loaded |\n", qPrintable(l));
            continue;
        }
        const QRect whole(0, 0, pair.m_nWidth, pair.m_nHeight);
        const Rows before = measure(pair.m_bmpLeft, pair.m_bmpRight, whole);
        const QByteArray verdictBefore = verdictOf(DepthReport::Of(pair));
        const DenseRows::Figures denseBefore
            = DenseRows::Measure(pair.m_bmpLeft.Image(), pair.m_bmpRight.Image(), whole);
        const auto start = std::chrono::steady_clock::now();
        const AlignResult result = AutoAlign::Align(pair);
        const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        Rows after;
        DenseRows::Figures denseAfter;
        double kept = 1;
        if (result.Changed()) {
            const QRect crop = pair.m_nCropWidth
                ? QRect(pair.m_nCropX, pair.m_nCropY, pair.m_nCropWidth, pair.m_nCropHeight)
                : whole;
            after = measure(pair.m_bmpLeft, pair.m_bmpRight, crop);
            denseAfter = DenseRows::Measure(pair.m_bmpLeft.Image(), pair.m_bmpRight.Image(), crop);
            kept = double(crop.width() - std::abs(pair.m_nShiftX)) * crop.height()
                / (whole.width() * double(whole.height()));
        }
        // --align --report reports a pair it could not align as it came.
        const QByteArray verdictAfter = result.Aligned() ? verdictOf(DepthReport::Of(pair)) : verdictBefore;
        const int exitCode = result.Aligned() ? 0 : 1;
        std::printf("| %s | %.2f / %.2f (%d) | %s | ", qPrintable(QFileInfo(l).completeBaseName()),
            before.median, before.p90, before.count, verdictBefore.constData());
        if (result.Changed())
            std::printf("%.2f / %.2f (%d) | %.2f / %.2f (%d) | %.0f %% | %s | %.2f | %.2f | %s | %d |\n",
                after.median, after.p90, after.count, denseAfter.median, denseAfter.p90, denseAfter.count,
                kept * 100, outcomeName(result), result.dJudgedP90, t, verdictAfter.constData(), exitCode);
        else
            std::printf("- | - | - | %s: %s | - | %.2f | %s | %d |\n", outcomeName(result),
                qPrintable(result.English()), t, verdictAfter.constData(), exitCode);
        // With VIZPAIR_PROBE set: the same output measured other ways, to see which measure holds.
        if (result.Changed() && qEnvironmentVariableIsSet("VIZPAIR_PROBE")) {
            const QRect crop = pair.m_nCropWidth
                ? QRect(pair.m_nCropX, pair.m_nCropY, pair.m_nCropWidth, pair.m_nCropHeight)
                : whole;
            if (qEnvironmentVariableIsSet("VIZPAIR_PROBE_DIR")) {
                const QDir out(qEnvironmentVariable("VIZPAIR_PROBE_DIR"));
                const QString base = QFileInfo(l).completeBaseName();
                pair.m_bmpLeft.Image().copy(crop).save(out.filePath(base + "_outL.png"));
                pair.m_bmpRight.Image().copy(crop).save(out.filePath(base + "_outR.png"));
            }
            std::printf("  probe %s: as it came dense %.2f / %.2f (%d);", qPrintable(QFileInfo(l).completeBaseName()),
                denseBefore.median, denseBefore.p90, denseBefore.count);
            std::printf("  probe %s: judge %.2f / %.2f (%d);", qPrintable(QFileInfo(l).completeBaseName()),
                result.dJudgedMedian, result.dJudgedP90, result.nJudged);
            for (const auto& [gate, ratio] : { std::pair(8.0, 0.7f), std::pair(3.0, 0.7f), std::pair(1.5, 0.7f),
                     std::pair(8.0, 0.8f), std::pair(3.0, 0.8f) }) {
                const Rows v = measure(pair.m_bmpLeft, pair.m_bmpRight, crop, gate, ratio);
                std::printf(" sift(%.1f,%.1f) %.2f / %.2f (%d);", gate, double(ratio), v.median, v.p90, v.count);
            }
            struct Variant {
                int rows, half;
                double score, gap;
            };
            for (const Variant& w : { Variant { 8, 10, 0.9, 0.1 }, Variant { 4, 10, 0.9, 0.1 }, Variant { 8, 7, 0.9, 0.1 },
                     Variant { 8, 15, 0.9, 0.1 }, Variant { 8, 10, 0.85, 0.1 }, Variant { 8, 10, 0.95, 0.1 },
                     Variant { 8, 10, 0.9, 0.05 }, Variant { 8, 10, 0.9, 0.2 } }) {
                DenseRows::Options o;
                o.nRows = w.rows;
                o.nHalf = w.half;
                o.dMinScore = w.score;
                o.dMinGap = w.gap;
                std::vector<cv::Vec3f> found;
                if (qEnvironmentVariableIsSet("VIZPAIR_PROBE_DIR") && w.half == 10 && w.rows == 8 && w.score == 0.9
                    && w.gap == 0.1)
                    o.pFound = &found;
                const DenseRows::Figures v = DenseRows::Measure(pair.m_bmpLeft.Image(), pair.m_bmpRight.Image(), crop, o);
                std::printf(" dense(%d,%d,%.2f,%.2f) %.2f / %.2f (%d);", w.rows, w.half, w.score, w.gap, v.median,
                    v.p90, v.count);
                if (o.pFound) {
                    QFile file(QDir(qEnvironmentVariable("VIZPAIR_PROBE_DIR"))
                                   .filePath(QFileInfo(l).completeBaseName() + "_dense.txt"));
                    if (file.open(QIODevice::WriteOnly))
                        for (const cv::Vec3f& f : found)
                            file.write(QString::asprintf("%.0f %.0f %.2f\n", double(f[0]) - crop.x(),
                                double(f[1]) - crop.y(), double(f[2])).toUtf8());
                }
            }
            std::printf("\n");
            std::fflush(stdout);
        }
    }
    return 0;
}
