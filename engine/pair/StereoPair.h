#pragma once

#include "engine/codec/ImageCodec.h"
#include "engine/codec/Metadata.h"
#include "engine/core/DisplayMode.h"
#include "engine/core/FileResult.h"
#include "engine/core/LoadError.h"
#include "engine/core/Raster.h"
#include "engine/formats/StereoFile.h"
#include "engine/pair/StereoPairEdits.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <vector>

class CFile;
namespace StereoInterchange {
enum class Reader;
}
namespace DisplayModes {
struct Mode;
}

// The stereo pair: two eye rasters, the user's edits as parameters (crop, offset of the eye shown
// second, display mode, swap, floating window) and the composite built from them. The edits are the
// one StereoPairEdits value the pair derives from: its fields are the pair's m_nCropX ... m_bSwap, so
// there is no copy to keep in step. Whoever changes them composes afterwards; SetEdits and Edit do
// both, and the engine, the converter and the view's history change the edits through them.
class CStereoPair : public StereoPairEdits {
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
    // What LoadSideBySide does once the file is read and decoded: picture (null, with decodeError
    // saying why, when the decode gave none) becomes the eyes, with the metadata the file's bytes carry.
    void InstallSideBySide(
        QImage picture, LoadError decodeError, const QByteArray& bytes, const QString& strPath);
    void LoadPair(QString strLeftPath, QString strRightPath, CDC* pDC);
    // LoadPair in two steps, for a caller that decodes away from the pair (on another thread, say):
    // ReadPair reads and decodes both files and touches no pair (DecodePairFiles the same for the
    // files' bytes, read already); InstallPair then makes them the pair, or records why not, as
    // LoadPair does.
    struct PairRead {
        LoadError error = LoadError::None; // a file that could not be read, or a right eye not decoded
        QString strErrorPath;
        ResultOf<ImageCodec::DecodedPair> decoded = ImageCodec::DecodedPair();
        Metadata leftMetadata, rightMetadata;
    };
    static PairRead ReadPair(const QString& strLeftPath, const QString& strRightPath);
    static PairRead DecodePairFiles(
        const QByteArray& left, const QByteArray& right, const QString& strRightPath);
    void InstallPair(PairRead read, const QString& strLeftPath);
    void LoadStereoFile(QString strPath, CDC* pDC); // may throw CFileException
    // The stereo photo file in steps, for a caller that decodes away from the pair: its two records
    // (error says why there are none; a file error is told as LoadStereoFile records it), then both
    // decoded as a PairRead for InstallPair. Neither touches a pair or raises.
    using StereoFileRecords = StereoFile::Records;
    static StereoFileRecords ReadStereoFileRecords(const QString& strPath);
    static PairRead DecodeStereoFileRecords(StereoFileRecords records);
    // 1 or 0; may throw. A 0 records why in LastWriteErrors.
    int SaveStereoFile(QString strPath, int nWidth, int nHeight, int nQuality);
    void RotateLeft();
    void RotateRight();
    // Readies the first edit of a large pair whose composite still is its eyes' picture (after a load
    // or a turn): a copy of it is made on the pool for that edit to take. A window calls it once the
    // picture is shown; batch work, which edits once if at all, does not.
    void PrepareForEdits();

    // The stereo interchange formats (a reader each in engine/formats). Like the other loaders they
    // leave the pair as it was when the file gives no usable pair and say why in LastLoadResult, whose
    // sentence then says it in a few words for the converter.
    // MPO: the first two pictures of a multi-picture JPEG. JPS/PNS: as their descriptor says, else the
    // left half is the right eye. HEIF: a spatial HEIC's two eyes, or one picture side by side.
    void LoadMpo(QString strPath);
    void LoadCrossEyed(QString strPath);
    void LoadHeif(QString strPath);
    // VR180: the left eye is the JPEG's picture, the right the JPEG in its XMP (engine/formats/Vr180.h).
    void LoadVr180(QString strPath);
    // A picture with its depth (Reader::Rgbd or DepthPhoto): the right eye drawn from it.
    void LoadDepthPicture(QString strPath, StereoInterchange::Reader reader);
    // The eyes that the reader gives, installed as below; each loader above is this with its reader.
    void LoadEyesOf(const QString& strPath, StereoInterchange::Reader reader);
    // What those loaders do once StereoInterchange::ReadEyes has given its result (read elsewhere, on
    // another thread say): the eyes become the pair with their metadata, or the pair stays as it was
    // and the failure is recorded with strPath.
    void InstallReadEyes(const FileResult& read, QImage left, QImage right, Metadata leftMetadata,
        Metadata rightMetadata, const QString& strPath);
    // The horizontal offset that the loaded file records beside its eyes (a spatial photo's window, a
    // 3D camera's parallax: RecordedOffset), set as m_nShiftX; nothing when it records none. The MPO
    // and HEIF loads do this themselves; a caller that installs read eyes of those files calls it.
    void ApplyRecordedOffset();
    // The first and the second eye window that the composite shows, as pictures of the visible eye size,
    // with the floating window's masks painted in.
    bool CutEyeWindows(QImage& first, QImage& second) const;
    // The same eye windows with the rows aligned (the vertical offset applied) but not the horizontal
    // one: both start at the crop's left edge and are as wide as the crop, |m_nShiftX| wider than the
    // composite, for a file that records the stereo window apart from the pixels.
    bool CutRowAlignedEyeWindows(QImage& first, QImage& second) const;

    // The edits (crop, offsets, mode, swap, floating window): the pair's own, not a copy.
    const StereoPairEdits& Edits() const { return *this; }
    // Sets them all, then composes.
    void SetEdits(const StereoPairEdits& edits);
    // Lets change alter the edits in place (and the eyes, through the pair, if it must), then composes:
    //     pair.Edit([](StereoPairEdits& e) { e.m_nShiftX += 1; });
    // Edits made inside change (an engine call that edits the pair itself) compose once, at the end of
    // the outermost one. An exception from change leaves the pair uncomposed and passes on.
    template <class Change> void Edit(Change&& change)
    {
        ++m_nEditDepth;
        try {
            change(static_cast<StereoPairEdits&>(*this));
        } catch (...) {
            --m_nEditDepth;
            throw;
        }
        if (--m_nEditDepth == 0)
            Compose();
    }

    // Advances whenever the composite's pixels may have changed (Compose, loads, turns), so that a
    // reader can keep what it derived from the composite while the number stays the same.
    quint64 Generation() const { return m_nGeneration; }

    // What m_nMode holds (see Modes::DisplayMode).
    using DisplayMode = Modes::DisplayMode;
    static constexpr DisplayMode SideBySide = Modes::SideBySide, Anaglyph = Modes::Anaglyph,
                                 Dubois = Modes::Dubois, Gray = Modes::Gray;

    // The outcome of the last load: None when the pair took the new picture(s); otherwise why the
    // pair stayed as it was, and the path of the file that failed (for a pair, the eye that failed).
    LoadError LastLoadError() const { return m_loadResult.Reason(); }
    const QString& LastLoadErrorPath() const { return m_loadResult.Path(); }
    const FileResult& LastLoadResult() const { return m_loadResult; }
    // The failures of the last SaveStereoFile that gave 0, one for each eye that could not be encoded
    // (its sentence is the message for the user); empty after a save that worked.
    const std::vector<FileResult>& LastWriteErrors() const { return m_writeErrors; }

    // The other fields of the fixed layout, in its order. Its crop (m_nCropX ... m_nCropHeight), offsets
    // (m_nShiftX, m_nShiftY), m_nMode and m_bSwap are the edits', in the base, with m_floatingWindow.
    int m_nOutWidth = 0;
    int m_nOutHeight = 0;
    bool m_bLoaded = false;
    CDC* m_pWindowDC = nullptr; // a field of the fixed layout; nothing needs the window's context now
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
    // Clears every edit and the sizes, as each load does before new eyes arrive.
    void Reset();
    // Gives the pair new eye rasters of W x H holding the two pictures at their own size (top-left),
    // composes and marks the pair loaded. Gives false, with the pair untouched, when the sizes are not
    // positive or the rasters cannot be had.
    bool InstallEyes(int nWidth, int nHeight, QImage left, QImage right);
    // Takes a picture of 2W x H in the raster format as both eyes (its halves, shared) and their
    // unedited composite; false, with the pair untouched, when it cannot.
    bool InstallCombined(QImage picture);
    // Installs what DecodePair gave; records the error (with strPath) when nothing could be installed.
    bool InstallDecoded(ResultOf<ImageCodec::DecodedPair> read, const QString& strPath);
    // Whether the composite is the eyes' own picture (as after a load or a turn, before any edit).
    bool CompositeHoldsEyes() const;
    // Whether a pair of W x H eyes with this crop and these offsets (and the present mode and swap)
    // shows its eyes exactly as they are, side by side.
    bool ShowsEyesUnedited(int nWidth, int nHeight, int nCropX, int nCropY, int nCropWidth, int nCropHeight,
        int nShiftX, int nShiftY) const;
    // The quarter turn of both eyes, clockwise or not.
    void Turn(bool clockwise);
    // Composes the eye windows with the floating window painted in; false when they cannot be had.
    bool ComposeMasked(const DisplayModes::Mode& mode);
    // The origins of the first and second eye window for the current crop and offsets.
    void EyeWindowOrigins(int& x1, int& y1, int& x2, int& y2) const;

    // The body of LoadStereoFile on an open file; raises what the file raises. Gives true on success.
    bool ReadStereoFile(CFile& file, const QString& strPath);
    // The records of an open stereo photo file; raises what the file raises.
    static StereoFileRecords ReadStereoFileRecords(CFile& file);
    // Records the outcome of a load; gives true for None.
    bool SetLoadError(
        LoadError error, const QString& strPath = QString(), const QString& strSentence = QString());

    // A copy of the composite made on the pool while the composite still is the eyes' picture, so
    // that the first edit (F9, a nudge) finds pixels of its own ready instead of having the kernel
    // supply a picture's worth of fresh pages while the user waits. It holds no more memory than the
    // edited pair's composite that it becomes.
    struct SpareComposite;
    std::shared_ptr<SpareComposite> m_pSpareComposite;
    // Starts the copy of a large composite that holds the eyes, unless one of it is under way.
    void PrepareSpareComposite();
    // The copy of the composite as it is, waiting for it when it is being made; null when there is
    // none (the caller copies itself).
    QImage TakeSpareComposite();
    // Lets the copy go (after it is done, if it is being made, so that its memory is given back).
    void DropSpareComposite();

    quint64 m_nGeneration = 0;
    int m_nEditDepth = 0; // how many Edit calls are under way: the outermost composes
    FileResult m_loadResult;
    std::vector<FileResult> m_writeErrors;
};
