#pragma once

#include "engine/codec/ImageCodec.h"
#include "engine/codec/Metadata.h"
#include "engine/core/LoadError.h"
#include "engine/core/Raster.h"
#include "engine/pair/StereoPairEdits.h"

#include <QByteArray>
#include <QImage>
#include <QString>

class CFile;
namespace StereoInterchange {
enum class Reader;
}

// The stereo pair: two eye rasters, the user's edits as parameters (crop, offset of the eye shown
// second, display mode, swap) and the composite built from them. The view reads and writes the data
// members directly and calls Compose afterwards.
class CStereoPair {
public:
    CStereoPair();
    virtual ~CStereoPair();
    CStereoPair(const CStereoPair&) = delete;
    CStereoPair& operator=(const CStereoPair&) = delete;

    void Compose();
    const CDC* GetCompositeDC() const; // read access to the composite
    void LoadSideBySide(QString strPath, CDC* pDC);
    // The same for a picture already in memory (a pasted one); strPath is what a failure names.
    void LoadSideBySide(QImage picture, const QString& strPath);
    void LoadPair(QString strLeftPath, QString strRightPath, CDC* pDC);
    void LoadStereoFile(QString strPath, CDC* pDC); // may throw CFileException
    int SaveStereoFile(QString strPath, int nWidth, int nHeight, int nQuality); // 1 or 0; may throw
    void RotateLeft();
    void RotateRight();

    // The stereo interchange formats (engine/formats/StereoInterchange.cpp). Like the other loaders they
    // leave the pair as it was when the file gives no usable pair and say why in LastLoadError; *pReason
    // (when given) then says it in a few words for the converter.
    // MPO: the first two pictures of a multi-picture JPEG. JPS/PNS: as their descriptor says, else the
    // left half is the right eye. HEIF: a spatial HEIC's two eyes, or one picture side by side.
    void LoadMpo(QString strPath, CDC* pDC, QString* pReason = nullptr);
    void LoadCrossEyed(QString strPath, CDC* pDC, QString* pReason = nullptr);
    void LoadHeif(QString strPath, CDC* pDC, QString* pReason = nullptr);
    // The first and the second eye window that the composite shows, as pictures of the visible eye size.
    bool CutEyeWindows(QImage& first, QImage& second) const;

    // Index of the encoder for the MIME type in QImageWriter::supportedMimeTypes(), or -1. On success
    // *pFormat (when given) receives the format name that QImageWriter takes for that encoder.
    int GetEncoderClsid(const QString& strMimeType, QByteArray* pFormat);

    // The edits (crop, offsets, mode, swap) as one value, and setting them all, then composing.
    StereoPairEdits Edits() const;
    void SetEdits(const StereoPairEdits& edits);

    // Advances whenever the composite's pixels may have changed (Compose, loads, turns), so that a
    // reader can keep what it derived from the composite while the number stays the same.
    quint64 Generation() const { return m_nGeneration; }

    // What m_nMode holds.
    // Anaglyph: red from the eye shown first, green and blue from the other; Dubois: the least-squares
    // red-cyan mix; Gray: the luma of each eye.
    enum DisplayMode : int { SideBySide = 0, Anaglyph = 1, Dubois = 2, Gray = 3 };

    // The outcome of the last load: None when the pair took the new picture(s); otherwise why the
    // pair stayed as it was, and the path of the file that failed (for a pair, the eye that failed).
    LoadError LastLoadError() const { return m_loadError; }
    const QString& LastLoadErrorPath() const { return m_strLoadErrorPath; }

    int m_nOutWidth = 0;
    int m_nOutHeight = 0;
    int m_nCropX = 0;
    int m_nCropY = 0;
    int m_nCropWidth = 0;
    int m_nCropHeight = 0;
    int m_nShiftX = 0;
    int m_nShiftY = 0;
    int m_nMode = 0;
    bool m_bLoaded = false;
    CDC* m_pWindowDC = nullptr;
    bool m_bSwap = false;
    CDC m_dcLeft;
    CDC m_dcRight;
    CDC m_dcComposite;
    int m_nWidth = 0;
    int m_nHeight = 0;
    CBitmap m_bmpLeft;
    CBitmap m_bmpRight;
    CBitmap m_bmpComposite;

    // What the camera wrote into each eye's picture, carried into what is written from the pair; every
    // load sets both (empty for a picture that held none).
    Metadata m_metadataLeft;
    Metadata m_metadataRight;
    // The metadata of the eye shown first and of the other, as the eye windows are cut.
    const Metadata& FirstEyeMetadata() const { return m_bSwap ? m_metadataRight : m_metadataLeft; }
    const Metadata& SecondEyeMetadata() const { return m_bSwap ? m_metadataLeft : m_metadataRight; }

private:
    // The two eyes of an MPO or a cross-eyed picture, through the interchange reader.
    void LoadEyesOf(const QString& strPath, StereoInterchange::Reader reader, CDC* pDC, QString* pReason);
    // Clears every edit and the sizes, as each load does before new eyes arrive.
    void Reset();
    // Gives the pair new eye rasters of W x H holding the two pictures at their own size (top-left),
    // composes and marks the pair loaded. Gives false, with the pair untouched, when the sizes are not
    // positive or the rasters cannot be had.
    bool InstallEyes(CDC* pDC, int nWidth, int nHeight, QImage left, QImage right);
    // Takes a picture of 2W x H in the raster format as both eyes (its halves, shared) and their
    // unedited composite; false, with the pair untouched, when it cannot.
    bool InstallCombined(QImage picture);
    // Installs what DecodePair gave; records the error (with strPath) when nothing could be installed.
    bool InstallDecoded(CDC* pDC, ImageCodec::DecodedPair decoded, const QString& strPath);
    // Whether the composite is the eyes' own picture (as after a load or a turn, before any edit).
    bool CompositeHoldsEyes() const;
    // Whether a pair of W x H eyes with this crop and these offsets (and the present mode and swap)
    // shows its eyes exactly as they are, side by side.
    bool ShowsEyesUnedited(int nWidth, int nHeight, int nCropX, int nCropY, int nCropWidth, int nCropHeight,
        int nShiftX, int nShiftY) const;
    // The quarter turn of both eyes, clockwise or not.
    void Turn(bool clockwise);
    // The origins of the first and second eye window for the current crop and offsets.
    void EyeWindowOrigins(int& x1, int& y1, int& x2, int& y2) const;

    // The body of LoadStereoFile on an open file; raises what the file raises. Gives true on success.
    bool ReadStereoFile(CFile& file, const QString& strPath, CDC* pDC);
    // Records the outcome of a load; gives true for None.
    bool SetLoadError(LoadError error, const QString& strPath = QString());

    quint64 m_nGeneration = 0;
    LoadError m_loadError = LoadError::None;
    QString m_strLoadErrorPath;
};
