#include "engine/align/CvImage.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace CvImage {

cv::Mat Wrap(const CBitmap& bitmap)
{
    const QImage& image = bitmap.Image();
    return cv::Mat(image.height(), image.width(), CV_8UC4, const_cast<uchar*>(image.constBits()),
        size_t(image.bytesPerLine()));
}

cv::Mat Reduce(const cv::Mat& full, int nSide, double& fx, double& fy)
{
    const double f = std::max(1.0, double(std::max(full.cols, full.rows)) / std::max(nSide, 16));
    const cv::Size size(
        std::max(1, int(std::lround(full.cols / f))), std::max(1, int(std::lround(full.rows / f))));
    cv::Mat small;
    if (size == full.size())
        small = full;
    else
        cv::resize(full, small, size, 0, 0, cv::INTER_AREA);
    fx = double(full.cols) / size.width;
    fy = double(full.rows) / size.height;
    return small;
}

cv::Mat Reduced(const CBitmap& eye, int nSide, double& fx, double& fy, bool bColour)
{
    const cv::Mat small = Reduce(Wrap(eye), nSide, fx, fy);
    cv::Mat out;
    cv::cvtColor(small, out, bColour ? cv::COLOR_BGRA2BGR : cv::COLOR_BGRA2GRAY);
    return out;
}

} // namespace CvImage
