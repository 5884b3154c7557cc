#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>

class CMyVizpairView;
class CStereoPair;
class QByteArray;
namespace ReducedJpeg {
struct Picture;
}

// The first picture of a large JPEG (side by side, a multi-picture file's or a stereo photo file's two
// eyes, or a left and a right picture): its reduced decode at the fitted size at once, then the full
// decode from the pool, the same picture sharper. Until the full picture is there the pair holds what it
// held before and every command but opening another file waits for it.
class CFirstPicture {
public:
    explicit CFirstPicture(CMyVizpairView& view);
    ~CFirstPicture();

    // Whether the window shows a JPEG being opened from its reduced decode while the full decode runs.
    bool IsFullPicturePending() const { return m_pPending != nullptr; }
    // For tests: while held, a finished full decode waits to be shown until released.
    void HoldFullPicture(bool bHold);

    // Shows strPath's reduced decode at the fitted size and decodes it in full in the background;
    // false (nothing changed) when the file is not a JPEG larger than the window that decodes so.
    bool Open(const QString& strPath, const QString& strLowerExt, const QString& strCaption);
    // The same for a left and a right JPEG of one size, opened as a pair.
    bool OpenPair(const QString& strLeft, const QString& strRight, const QString& strCaption);
    // Another load supersedes a pending one: its decode is dropped, and the commands that waited.
    void Cancel();
    // Keeps fn for when the full picture is there; false (fn not kept) when nothing is pending.
    bool DeferWhilePending(std::function<void()> fn);

    // While pending: the composite the full picture will make (W x H, side by side).
    QSize Size() const;
    // The pending picture's shown part scaled to the drawn size; null when there is none.
    const QImage* PictureAt(QSize drawn);

private:
    struct PendingPicture;

    // The same as Open for a stereo photo file, from its two records.
    bool OpenStereoFile(const QString& strPath, const QString& strCaption);
    // The first look at two eyes' JPEGs of one size for a pending picture that holds their full
    // decode: starts that decode and, while it runs, gives the pending picture its preview; false when
    // they do not gain from one (then nothing was started, or the decode's result is not wanted).
    bool FirstLookAtEyes(PendingPicture& pending, const QByteArray& first, const QByteArray& second);
    // Shows a pending picture from its reduced decode; false when that cannot stand for it.
    bool ShowFirstLook(std::unique_ptr<PendingPicture> pPending, ReducedJpeg::Picture reduced);
    // Runs the pending picture's full decode on the program's pool, its watcher to report the end.
    void StartFullDecode(PendingPicture& pending);
    // Shows the pending picture's preview and runs its full decode unless it runs already.
    void Start(std::unique_ptr<PendingPicture> pPending);
    // The full decode is there: the pair takes it as a plain load would, then the waiting commands run.
    void OnFullPictureDecoded();

    CMyVizpairView& m_view;
    CStereoPair& m_pair; // the view's
    std::unique_ptr<PendingPicture> m_pPending;
    bool m_bHoldFullPicture = false;
};
