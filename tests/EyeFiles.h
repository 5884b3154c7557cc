#pragma once

#include "engine/core/Raster.h"
#include "engine/pair/StereoPair.h"

#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

// Eye pictures written as PNG files in a folder of the test's own, and a pair loaded from two of them.
class EyeFiles {
public:
    bool IsValid() const { return m_dir.isValid(); }

    QString WritePng(const QImage& image)
    {
        const QString file = m_dir.filePath(QStringLiteral("eye%1.png").arg(++m_nFile));
        if (!image.save(file, "PNG"))
            qFatal("cannot write fixture %s", qPrintable(file));
        return file;
    }

    // Loads the two pictures as a pair; the caller checks pair.m_bLoaded.
    void Load(CStereoPair& pair, const QImage& left, const QImage& right)
    {
        CDC dc;
        pair.LoadPair(WritePng(left), WritePng(right), &dc);
    }

private:
    QTemporaryDir m_dir;
    int m_nFile = 0;
};
