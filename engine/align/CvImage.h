#pragma once

// The bridge between the engine's rasters and OpenCV, for the alignment's own files only: no header
// outside engine/align includes it, so no other layer sees OpenCV.

#include "engine/core/Raster.h"

#include <opencv2/core.hpp>

namespace CvImage {

// The raster's pixels as a BGRA matrix, shared, not copied.
cv::Mat Wrap(const CBitmap& bitmap);

// A copy of a matrix whose longer side is at most nSide pixels (area-averaged; the matrix itself when
// it is small enough), and the factors from its pixels back to the matrix's.
cv::Mat Reduce(const cv::Mat& image, int nSide, double& fx, double& fy);

// A copy whose longer side is at most nSide pixels (area-averaged), and the factors from its pixels
// back to the eye's (fx, fy >= 1). Grey or, with bColour, BGR.
cv::Mat Reduced(const CBitmap& eye, int nSide, double& fx, double& fy, bool bColour = false);

// A reduced pixel's centre at full size: (v + 0.5) f - 0.5.
inline double ToFull(double v, double f)
{
    return (v + 0.5) * f - 0.5;
}
inline double ToReduced(double v, double f)
{
    return (v + 0.5) / f - 0.5;
}

} // namespace CvImage
