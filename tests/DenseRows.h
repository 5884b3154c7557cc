#pragma once

// A rows' error measured without features: corners of the left eye (where a patch has texture both
// across and down, so that its row is defined) looked for along the rows of the right eye at full
// size by the normalised correlation of a 21 x 21 patch, over a wide band of disparity and a few rows
// up and down, to a fraction of a pixel; a point counts only when the right patch found, looked for
// back in the left eye the same way, lands where it came from (a twin in a repeated pattern does
// not). Shares nothing with the aligner's features or its judge: what the tests hold the judge to,
// and vizpair_real_pairs_table's measure beside its SIFT one (which, through the ratio test, sees no
// corner of a chart's repeated squares).

#include <opencv2/imgproc.hpp>

#include <QImage>
#include <QRect>

#include <algorithm>
#include <cmath>
#include <vector>

namespace DenseRows {

struct Figures {
    double median = -1, p90 = -1;
    int count = 0;
};

inline cv::Mat greyOf(const QImage& image)
{
    const QImage g = image.convertToFormat(QImage::Format_Grayscale8);
    cv::Mat grey(g.height(), g.width(), CV_8UC1, const_cast<uchar*>(g.constBits()), size_t(g.bytesPerLine()));
    return grey.clone();
}

// inside: the part of both eyes that counts (a crop). nRows: how far up and down a point is looked for;
// one found on the edge of that counts as that far off.
struct Options {
    int nRows = 8;
    int nHalf = 10; // the patch's half side
    double dMinScore = 0.9; // the correlation a place needs
    double dMinGap = 0.1; // by which it must beat the next best place
    int nPoints = 1500;
    std::vector<cv::Vec3f>* pFound = nullptr; // when given, each point counted: x, y (left eye), rows off
};

inline Figures Measure(const QImage& leftEye, const QImage& rightEye, const QRect& inside, const Options& o = {})
{
    const int kHalf = o.nHalf, nRows = o.nRows, nPoints = o.nPoints;
    const double kMinScore = o.dMinScore, kMinGap = o.dMinGap;
    Figures figures;
    const cv::Mat l8 = greyOf(leftEye), r8 = greyOf(rightEye);
    if (l8.size() != r8.size() || l8.empty())
        return figures;
    cv::Mat l, r;
    l8.convertTo(l, CV_32F);
    r8.convertTo(r, CV_32F);
    const QRect eye(0, 0, l.cols, l.rows);
    const QRect area = inside & eye;
    const int margin = kHalf + nRows + 1;
    cv::Mat mask = cv::Mat::zeros(l.size(), CV_8UC1);
    const QRect core = area.adjusted(margin, margin, -margin, -margin);
    if (core.width() < 8 || core.height() < 8)
        return figures;
    mask(cv::Rect(core.x(), core.y(), core.width(), core.height())).setTo(255);
    std::vector<cv::Point2f> corners;
    cv::goodFeaturesToTrack(l8, corners, nPoints, 0.01, 8, mask, 5);
    const int across = std::max(16, int(0.4 * area.width()));
    // The best place of the patch of `from` at p in `to`, on rows p.y +- nRows, columns p.x +- across
    // (inside the area); false when the patch has no clear place.
    auto find = [&](const cv::Mat& from, const cv::Mat& to, cv::Point p, double& x, double& y, bool& edge) {
        const cv::Rect patch(p.x - kHalf, p.y - kHalf, 2 * kHalf + 1, 2 * kHalf + 1);
        const int x0 = std::max(area.left(), p.x - kHalf - across);
        const int x1 = std::min(area.right() + 1, p.x + kHalf + across + 1);
        const cv::Rect search(x0, p.y - kHalf - nRows, x1 - x0, 2 * (kHalf + nRows) + 1);
        const cv::Rect all(0, 0, from.cols, from.rows);
        if ((patch & all) != patch || (search & all) != search || search.width < patch.width)
            return false;
        cv::Mat score;
        cv::matchTemplate(to(search), from(patch), score, cv::TM_CCOEFF_NORMED);
        double best;
        cv::Point at;
        cv::minMaxLoc(score, nullptr, &best, nullptr, &at);
        if (best < kMinScore)
            return false;
        // A twin elsewhere in the band (a repeated pattern's next square) leaves the place unclear.
        cv::Mat rest = score.clone();
        cv::rectangle(rest, cv::Rect(at.x - 4, at.y - 4, 9, 9), cv::Scalar(-1), cv::FILLED);
        double second;
        cv::minMaxLoc(rest, nullptr, &second);
        if (second > best - kMinGap)
            return false;
        edge = at.y == 0 || at.y == score.rows - 1;
        double dx = 0, dy = 0;
        auto vertex = [](double a, double b, double c) {
            const double curve = a - 2 * b + c;
            return curve < 0 ? std::clamp(0.5 * (a - c) / curve, -0.5, 0.5) : 0.0;
        };
        if (at.x > 0 && at.x < score.cols - 1)
            dx = vertex(score.at<float>(at.y, at.x - 1), score.at<float>(at.y, at.x), score.at<float>(at.y, at.x + 1));
        if (!edge)
            dy = vertex(score.at<float>(at.y - 1, at.x), score.at<float>(at.y, at.x), score.at<float>(at.y + 1, at.x));
        x = search.x + kHalf + at.x + dx;
        y = search.y + kHalf + at.y + dy;
        return true;
    };
    std::vector<double> rows;
    for (const cv::Point2f& c : corners) {
        const cv::Point p(int(std::lround(c.x)), int(std::lround(c.y)));
        double x, y, bx, by;
        bool edge = false, backEdge = false;
        if (!find(l, r, p, x, y, edge))
            continue;
        const cv::Point q(int(std::lround(x)), int(std::lround(y)));
        if (!find(r, l, q, bx, by, backEdge) || std::abs(bx - p.x) > 1.5 || std::abs(by - p.y) > 1.5)
            continue;
        rows.push_back(edge ? double(nRows) : std::abs(y - p.y));
        if (o.pFound)
            o.pFound->emplace_back(float(p.x), float(p.y), float(rows.back()));
    }
    if (rows.empty())
        return figures;
    std::sort(rows.begin(), rows.end());
    auto at = [&](double q) { return rows[std::min(rows.size() - 1, size_t(q * double(rows.size() - 1) + 0.5))]; };
    figures.median = at(0.5);
    figures.p90 = at(0.9);
    figures.count = int(rows.size());
    return figures;
}

} // namespace DenseRows
