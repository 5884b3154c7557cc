#!/usr/bin/python3
"""What a user would write with OpenCV instead of the engine's alignment or depth report.

    opencv_peer.py align LEFT RIGHT   SIFT matches on copies 800 pixels long, the fundamental matrix by
                                      RANSAC, stereoRectifyUncalibrated's two homographies
    opencv_peer.py depth LEFT RIGHT   SIFT matches on copies 640 pixels long for the rows' error and the
                                      range of disparities, StereoSGBM both ways over that range, cross-
                                      checked, the near and far ends of the map

The eyes are read once. Then each line read on the standard input runs one round on the pictures in
memory, and the script answers with a line "SECONDS NOTE", so that the benchmark can time it in turn
with the engine and leave the interpreter's start and the decodes out, as the engine's figures do.
The sizes and the matcher's settings are the engine's own (FeatureMatches, DenseDisparity).
"""

import sys
import time

import cv2
import numpy as np


def reduced_grey(eye, side):
    grey = cv2.cvtColor(eye, cv2.COLOR_BGR2GRAY)
    h, w = grey.shape
    f = side / max(w, h)
    if f >= 1:
        return grey, 1.0
    return cv2.resize(grey, (round(w * f), round(h * f)), interpolation=cv2.INTER_AREA), f


def matches(grey_left, grey_right, features):
    sift = cv2.SIFT_create(features)
    kl, dl = sift.detectAndCompute(grey_left, None)
    kr, dr = sift.detectAndCompute(grey_right, None)
    if dl is None or dr is None or len(kl) < 2 or len(kr) < 2:
        return np.zeros((0, 2), np.float32), np.zeros((0, 2), np.float32)
    pairs = cv2.BFMatcher(cv2.NORM_L2).knnMatch(dl, dr, k=2)
    good = [p[0] for p in pairs if len(p) == 2 and p[0].distance < 0.75 * p[1].distance]
    left = np.float32([kl[m.queryIdx].pt for m in good]).reshape(-1, 2)
    right = np.float32([kr[m.trainIdx].pt for m in good]).reshape(-1, 2)
    return left, right


def align(left_eye, right_eye):
    gl, fl = reduced_grey(left_eye, 800)
    gr, fr = reduced_grey(right_eye, 800)
    pl, pr = matches(gl, gr, 3000)
    if len(pl) < 8:
        return "too few matches"
    f, mask = cv2.findFundamentalMat(pl, pr, cv2.FM_RANSAC, 1.0, 0.999)
    if f is None or f.shape != (3, 3):
        return "no fundamental matrix"
    inl = mask.ravel() == 1
    ok, h1, h2 = cv2.stereoRectifyUncalibrated(pl[inl], pr[inl], f, (gl.shape[1], gl.shape[0]))
    if not ok:
        return "not rectified"
    # The homographies at full size, as they would be applied to the eyes.
    s = np.diag([fl, fl, 1.0])
    h1 = np.linalg.inv(s) @ h1 @ s
    h2 = np.linalg.inv(s) @ h2 @ s
    return "%d matches, %d inliers" % (len(pl), int(inl.sum()))


def sgbm(lo, count, area):
    block = 5
    return cv2.StereoSGBM_create(lo, count, block, 8 * block * block, 32 * block * block, -1, 31, 10,
                                 max(20, area // 2400), 2, cv2.STEREO_SGBM_MODE_SGBM_3WAY)


def depth(left_eye, right_eye):
    gl, f = reduced_grey(left_eye, 640)
    gr, _ = reduced_grey(right_eye, 640)
    pl, pr = matches(gl, gr, 1500)
    if len(pl) < 8:
        return "too few matches"
    rows = np.abs(pr[:, 1] - pl[:, 1] - np.median(pr[:, 1] - pl[:, 1]))
    dx = pl[:, 0] - pr[:, 0]
    lo = int(np.floor(np.percentile(dx, 1))) - 8
    hi = int(np.ceil(np.percentile(dx, 99))) + 8
    count = min(320, (hi - lo + 15) // 16 * 16)
    h, w = gl.shape
    left_map = sgbm(lo, count, w * h).compute(gl, gr).astype(np.float32) / 16
    # The right eye's map: both eyes mirrored and swapped, which keeps the disparities' sign and range.
    right_map = sgbm(lo, count, w * h).compute(gr[:, ::-1].copy(), gl[:, ::-1].copy())
    right_map = right_map[:, ::-1].astype(np.float32) / 16
    valid = left_map >= lo
    xs = np.arange(w)[None, :] - np.round(np.where(valid, left_map, 0)).astype(np.int64)
    inside = valid & (xs >= 0) & (xs < w)
    other = right_map[np.arange(h)[:, None], np.clip(xs, 0, w - 1)]
    agreed = left_map[inside & (np.abs(other - left_map) <= 1.0)]
    if agreed.size == 0:
        return "nothing matched"
    near, far = np.percentile(agreed, [99, 1])
    return "rows p90 %.2f px, near %.1f, far %.1f px of the copy" % (np.percentile(rows, 90), near, far)


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in ("align", "depth"):
        sys.exit("usage: opencv_peer.py align|depth LEFT RIGHT")
    work = align if sys.argv[1] == "align" else depth
    left, right = cv2.imread(sys.argv[2], cv2.IMREAD_COLOR), cv2.imread(sys.argv[3], cv2.IMREAD_COLOR)
    if left is None or right is None:
        sys.exit("opencv_peer.py: cannot read the eyes")
    print("ready", flush=True)
    for _ in sys.stdin:
        start = time.perf_counter()
        note = work(left, right)
        print("%.9f %s" % (time.perf_counter() - start, note), flush=True)


if __name__ == "__main__":
    main()
