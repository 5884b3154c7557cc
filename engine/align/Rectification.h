#pragma once

// Rows of a pair put right by turning both cameras: each eye is mapped as if its camera had turned
// about its own centre (yaw, pitch, roll: a homography K R K^-1 of a focal length the fit finds), the
// right one also zoomed, and both seen through the same lens whose radial (barrel) distortion may be
// taken out. A camera's own turn is the least distorting homography there is: straight lines stay
// straight, and a small turn barely changes the picture's scale or shear. Pairs from toed-in or
// hand-held cameras, whose rows' error grows with depth, need both eyes turned; no mapping of the
// right eye alone can put them right.

#include "engine/align/FeatureMatches.h"

#include <vector>

struct Rectification {
    // Turns in radians. The left camera has no pitch of its own: a pitch common to both eyes moves
    // no row against the other.
    double yawL = 0, rollL = 0;
    double pitchR = 0, yawR = 0, rollR = 0;
    double logScaleR = 0; // the right eye's zoom against the left one's, as a logarithm
    double logFocal = 0; // the focal length, as a logarithm of its ratio to kFocal
    double radial = 0; // k: a point at radius r (in units) is put at r (1 + k r^2) before the turns
    // The eye's centre and the unit (half the longer side) the model works in; the eyes' horizontal
    // and common vertical moves that keep the left eye's centre where it was.
    double cx = 0, cy = 0, unit = 1;
    double txL = 0, txR = 0, ty = 0;

    // An ordinary lens's focal length in units: a field of view of about 60 degrees across the
    // longer side.
    static constexpr double kFocal = 1.7;

    Rectification() = default;
    Rectification(int width, int height);

    // Where a pixel of the eye as it came lies in the eye as it comes out (eye 0 is the left).
    void Map(int eye, double x, double y, double& outX, double& outY) const;
    // Where a pixel of the eye as it comes out was taken from.
    void Unmap(int eye, double x, double y, double& inX, double& inY) const;
    // The vertical distance between the two points of a match once mapped: the rows' error.
    double RowResidual(const FeatureMatch& m) const;
    // Sets txL, txR and ty so that each eye's centre stays in its place across and the left one's
    // down.
    void Centre();

    // Within what a camera of a pair does: turns, zoom, focal length and distortion in bounds.
    bool Plausible() const;

    double Turn() const; // the right eye's roll against the left's, degrees clockwise on screen
    double Scale() const;

    // In place of the turns, two homographies of the eyes' units given as they are (row-major, eye 0
    // the left): a pair rectified from its epipolar geometry, turned beyond a camera's turn model.
    void SetHomographies(const double* left, const double* right);
    bool Given() const { return m_given; }
    const double* GivenHomography(int eye) const { return eye == 0 ? m_givenLeft : m_givenRight; }

    // Makes the two homographies and their inverses once, for RowResidual and Unmap over many points;
    // the terms must not change after (Fit leaves its result cached).
    void Cache();

private:
    bool m_cached = false;
    bool m_given = false;
    double m_givenLeft[9] = {}, m_givenRight[9] = {};
    double m_left[9] = {}, m_right[9] = {}; // row-major
    double m_leftInverse[9] = {}, m_rightInverse[9] = {};
};

namespace Rectifying {

// A robust least-squares fit of the rows over the chosen matches from start (with the radial term
// when bRadial, else with it held at start's); dTolerance (eye pixels) sets where a match stops
// counting fully. False when it does not converge to finite terms.
bool Fit(const std::vector<FeatureMatch>& matches, const std::vector<int>& chosen, bool bRadial,
    double dTolerance, Rectification& model);

} // namespace Rectifying
