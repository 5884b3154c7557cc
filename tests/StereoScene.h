#pragma once

// A stereo scene with depth, drawn in code: a wall of small coloured blobs and, in front of it, a box
// with a few large ones, so that the box holds only a small share of the features. Every size scales
// with the picture from a base of 480 x 360; no colour is darker than 40.

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTransform>

#include <vector>

struct StereoScene {
    explicit StereoScene(int width, int height = -1, quint32 seed = 7)
        : width(width)
        , height(height > 0 ? height : width * 3 / 4)
        , unit(width / 480.0)
        , seed(seed)
    { }

    int width, height;
    double unit; // scene pixels per base pixel
    quint32 seed;

    double WallDisparity() const { return 4 * unit; }
    double BoxDisparity() const { return 18 * unit; }
    QRectF Box() const
    {
        return { 285 * unit, 105 * unit, 112 * unit, 128 * unit };
    } // as the left eye sees it

    // The left (0) or right (1) eye; sceneToImage places the drawing in the picture (painter
    // coordinates: pixel edges at integers).
    QImage Eye(int eyeIndex, const QTransform& sceneToImage = QTransform()) const
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(qRgb(128, 128, 128));
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setTransform(sceneToImage);
        const double margin = 80 * unit;
        painter.translate(-WallDisparity() * eyeIndex, 0);
        drawBlobs(painter, int(1500 * unit * unit),
            QRectF(-margin, -margin, width + 2 * margin, height + 2 * margin), 2 * unit, 7 * unit, seed);
        painter.translate((WallDisparity() - BoxDisparity()) * eyeIndex, 0);
        painter.setBrush(QColor(200, 170, 90));
        painter.drawRect(Box());
        painter.setClipRect(Box(), Qt::IntersectClip);
        drawBlobs(painter, int(40 * unit * unit), Box(), 4 * unit, 10 * unit, seed + 1);
        painter.end();
        return image;
    }

    // Turned by degrees (clockwise), scaled and then moved, about the picture centre.
    QTransform Misalignment(double degrees, double scale, QPointF shift) const
    {
        QTransform t;
        t.translate(width / 2.0 + shift.x(), height / 2.0 + shift.y());
        t.rotate(degrees);
        t.scale(scale, scale);
        t.translate(-width / 2.0, -height / 2.0);
        return t;
    }

private:
    static void drawBlobs(
        QPainter& painter, int count, const QRectF& area, double minRadius, double maxRadius, quint32 seed)
    {
        QRandomGenerator random(seed);
        for (int i = 0; i < count; ++i) {
            const QPointF centre(
                area.left() + random.bounded(area.width()), area.top() + random.bounded(area.height()));
            const double rx = minRadius + random.bounded(maxRadius - minRadius);
            const double ry = minRadius + random.bounded(maxRadius - minRadius);
            painter.setBrush(
                QColor(40 + random.bounded(216), 40 + random.bounded(216), 40 + random.bounded(216)));
            painter.drawEllipse(centre, rx, ry);
        }
    }
};
