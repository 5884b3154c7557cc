#pragma once

// A stereo scene whose depth lies at the picture's top and bottom, where a lens's distortion and the
// keystone of toed-in cameras bend the rows furthest apart: a far wall and, in front of it across the
// top and the bottom, two bands nearer by `near` pixels (they move left by that in the right eye).

#include "StereoScene.h"

#include <QImage>
#include <QPainter>
#include <QTransform>

// The left (0) or right (1) eye, drawn through sceneToImage.
inline QImage LayeredEye(
    int width, int height, int eye, double near, const QTransform& sceneToImage = QTransform())
{
    const QImage wall = StereoScene(width, height, 7).Eye(0);
    const QImage bands = StereoScene(width, height, 23).Eye(0);
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setTransform(sceneToImage);
    const QRectF beyond(-width * 0.1, -height * 0.1, width * 1.2, height * 1.2);
    painter.drawImage(beyond, wall);
    for (const QRectF& band : { QRectF(beyond.left(), beyond.top(), beyond.width(), height * 0.32),
             QRectF(beyond.left(), height * 0.78, beyond.width(), height * 0.32) }) {
        painter.save();
        painter.setClipRect(band.translated(-near * eye, 0));
        painter.drawImage(beyond.translated(-near * eye, 0), bands);
        painter.restore();
    }
    return image;
}
