#pragma once

#include "engine/align/DisplayDepth.h"
#include "engine/align/StereoWindow.h"
#include "engine/core/WarningLog.h"
#include "engine/pair/StereoPair.h"
#include "framework/View.h"
#include "view/CropTool.h"
#include "view/EditHistory.h"

#include <QFutureWatcher>
#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

class QPaintDevice;
class QPainter;
class QPrinter;
class CEditStep;
class CDepthState;
struct DepthReport;
class CFullScreenView;
namespace ReducedJpeg {
struct Picture;
}

// The one view: shows the pair's composite at a zoom step or fitted to the window, runs the crop and
// zoom tools, and carries the editing commands, keys and file flows. Split by concern:
//   VizpairView.cpp           construction, message map, Qt events to handlers, cursors
//   VizpairView_Render.cpp    drawn size, canvas, status text, the paint
//   CropTool.cpp              crop tool: arming, mouse, overlay (an object the view feeds)
//   VizpairView_Commands.cpp  editing commands, keys, zoom tools, printing
//   VizpairView_Files.cpp     open, open pair, save, drop, recent file, initial update
//   VizpairView_History.cpp   editing history, unsaved work, clipboard, previous and next picture
//   VizpairView_Align.cpp     automatic alignment, fine turn and scale of the right eye
//   VizpairView_Depth.cpp     stereo window, window tool, colours, floating window, depth overlay
//   VizpairView_Display.cpp   the wiggle and the full-screen view
class CMyVizpairView : public CScrollView {
    Q_OBJECT
    DECLARE_MESSAGE_MAP(CMyVizpairView)

public:
    explicit CMyVizpairView(QWidget* pParent = nullptr);
    ~CMyVizpairView() override;

    static constexpr int kZoomSteps = 22;
    static constexpr int kActualSizeIndex = 9;
    static const float s_zoomTable[kZoomSteps];

    // The status panes the view writes to.
    enum StatusPane : int {
        MessagePane = 0, // prompts, and what the automatic alignment found; empty: the idle text
        PicturePane = 1, // picture size, offset and scale; sent after each layout
        CropPane = 2, // mouse position and selection while the crop tool is armed
    };

    // The pane-1 text of a layout: the composite's size, the offset and the scale in percent.
    static QString PictureText(qint64 nWidth, qint64 nHeight, int nShiftX, int nShiftY, int nScalePercent);
    // The display scale in whole percent, as panes 1 and 2 show it.
    int ScalePercent() const;
    // A text as wide as the pane shows for a picture of moderate size, so that it starts wide enough.
    static QString TypicalStatusText(StatusPane pane);

    // Fields, in this order; the constructor gives the start values.
    QString m_strPath;
    QString m_strStatus; // pane-1 text of the last layout
    CStereoPair m_pair;
    bool m_bCropMode = false;
    bool m_bInImage = false;
    int m_nImageLeft = 0;
    int m_nImageTop = 0;
    int m_nImageRight = 0;
    int m_nImageBottom = 0;
    int m_nZoomIndex = kActualSizeIndex;
    float m_fScale = 1.0f;
    float m_fCropRatio = 0.0f;
    QPoint m_ptStart;
    QPoint m_ptEnd;
    QPoint m_ptMouse;
    bool m_bFitWindow = false;
    int m_nCropState = 0;
    bool m_bZoomInTool = false;
    bool m_bZoomOutTool = false;
    // How the open file was opened, so that it can be opened again the same way (a new depth budget).
    bool m_bOpenedAsRgbd = false;
    QString m_strOpenedExt;
    QString m_strOpenedCaption;

    // ---- rendering (VizpairView_Render.cpp) ----
    // The paint: draws the canvas part at the device origin given by the painter's state.
    void OnDraw(QPainter* pPainter);
    // Computes the drawn size, edges, fitted scale and status text for the client size, as the
    // paint does; gives the canvas size. Changes nothing in the pair.
    QSize LayoutCanvas(QSize clientSize);
    // Renders the canvas rectangle `area` (canvas coordinates) into a raster of area's size,
    // including the crop overlay when the tool is armed.
    void RenderCanvas(CDC* pDC, const QRect& area);

    // ---- crop commands and mouse (VizpairView.cpp, the tool in CropTool.cpp) ----
    void OnCropFree();
    void OnCrop11();
    void OnCrop53();
    void OnCrop43();
    void OnCrop32();
    void OnCropReset();
    void OnMouseMove(QPoint point);
    void OnLButtonDown(QPoint point);
    void OnLButtonUp(QPoint point);
    // Cursor for the current position and tools; false when the default cursor applies.
    bool OnSetCursor();
    // Pane 2 shows the crop in force, or nothing when there is none.
    void ShowCropInForce();

    // ---- commands and keys (VizpairView_Commands.cpp) ----
    void OnSwapEyes();
    void OnViewAnaglyph();
    void OnViewSideBySide();
    void OnViewDubois();
    void OnViewGray();
    void OnViewFitWindow();
    void OnViewActualSize();
    void OnShiftRight();
    void OnShiftLeft();
    void OnShiftDown();
    void OnShiftUp();
    void OnRotateCcw();
    void OnRotateCw();
    void OnZoomInTool();
    void OnZoomOutTool();
    void OnFilePrint();
    // Draws the whole canvas for the current client size at the device's top-left, one canvas pixel
    // to one device pixel: the printed page.
    void PrintCanvas(QPaintDevice* pDevice);
    void OnKeyDown(int nKey);
    // Presses of one arrow key less than this apart are one step of the history.
    static constexpr ulong kArrowRunMs = 1000;
    void OnRButtonDown(QPoint point);
    // The zoom click of a left release while the crop tool is disarmed, at a client point.
    void ZoomClick(bool bForward, QPoint point);
    // The zoom step one further in or out; from fit-to-window display, the first step beyond the
    // fitted scale.
    int NextZoomIndex(bool bIn) const;
    // Shows the zoom step nIndex, leaving fit-to-window display, with the picture point under the
    // client point where it was.
    void ZoomAbout(int nIndex, QPoint point);
    // Sets the selection state to idle and its start to (0, 0).
    void ResetSelection();
    // Shows the pair in one of CStereoPair's display modes; not an edit.
    void SetDisplayMode(int nMode);
    // A quarter turn of a loaded pair as one step of the history.
    void Rotate(bool bClockwise);

    // ---- history, clipboard and browsing (VizpairView_History.cpp) ----
    // Applies an edit of the pair and keeps it as one step of the editing history (its redo runs
    // now). Every edit of the pair comes through here, later kinds of edit too; a step that keeps
    // what it changes (the previous eye picture of an alignment, say) undoes like any other.
    // Without a pair the edit is applied and not kept: there is no picture whose work it could lose.
    void PushEdit(std::unique_ptr<CEditStep> pCommand);
    const CEditHistory& GetHistory() const { return m_history; }
    void OnEditUndo();
    void OnEditRedo();
    void OnUpdateEditUndo(CCmdUI* pCmdUI);
    void OnUpdateEditRedo(CCmdUI* pCmdUI);
    // Copies what the view shows (the composite) to the clipboard as a picture.
    void OnEditCopy();
    // Opens a picture on the clipboard as a side-by-side picture, as unsaved work.
    void OnEditPaste();
    bool SaveModified() override;
    // Page Up and Page Down: the picture before or after the current file in its folder.
    void OnPrevImage();
    void OnNextImage();
    // Opens the picture nStep places on in the current file's folder, after asking about unsaved work.
    void OpenNeighbour(int nStep);
    // A new picture is shown: the history starts again. A picture the user opened is fitted to the
    // window when it is larger, else shown at 100 %; bOpened false keeps the zoom as it is.
    void OnPictureLoaded(bool bOpened);
    // The title the question about unsaved work names: the file's name, or 无标题.
    QString GetTitle() const;

    // ---- visible state (VizpairView_Commands.cpp) ----
    void OnUpdateDisplayMode(CCmdUI* pCmdUI);
    void OnUpdateCropTool(CCmdUI* pCmdUI);
    void OnUpdateZoomTool(CCmdUI* pCmdUI);
    void OnUpdateFitWindow(CCmdUI* pCmdUI);

    // ---- alignment (VizpairView_Align.cpp) ----
    void OnAutoAlign();
    void OnTurnRightEyeCw();
    void OnTurnRightEyeCcw();
    void OnEnlargeRightEye();
    void OnReduceRightEye();
    // Turns the right eye by dDegrees and scales it by dScale, as one step of the history; a run of
    // these steps is one step, resampled from the eye as it was before the run.
    void AdjustRightEye(double dDegrees, double dScale);

    // ---- depth (VizpairView_Depth.cpp) ----
    // 设置立体窗口: the window from the dense depth, the rows untouched; one step.
    void OnSetStereoWindow();
    // The window tool: armed, a left click on the picture puts the point clicked at the window.
    void OnWindowTool();
    void OnUpdateWindowTool(CCmdUI* pCmdUI);
    // The window tool's click at a client point; false when it missed the picture.
    bool WindowClick(QPoint point);
    void OnMatchColour();
    void OnFloatWindowAuto();
    void OnFloatWindowByHand();
    // The floating window as one step (none when it is the one in force).
    void SetFloatingWindow(const FloatingWindow& mask);
    // Where the nearest point goes: at the window or some thousandths behind it, by the nearest or
    // the frame rule; and the display the depth is also judged for (settings).
    void OnWindowSetting();
    static WindowSetting SavedWindowSetting();
    // The display chosen in the setting; none: the ‰ band alone.
    static std::optional<DisplayProfile> SavedDisplay();
    // The depth judged for the chosen display as the pair is now; *pChosen false without one.
    DisplayJudgement CurrentDisplayDepth(bool* pChosen);
    void OnViewDepthOverlay();
    void OnUpdateDepthOverlay(CCmdUI* pCmdUI);
    // How far the nearest point moves in a right eye drawn from a depth (a setting, ‰ of the width):
    // the next such picture opened takes it, and an open one is opened again with it.
    void OnDepthBudget();
    static int SavedDepthBudget();
    // Opens the open file again when its right eye was drawn from a depth (after asking to save
    // unsaved work); false when it was not, or the user kept it.
    bool ReopenDrawnFromDepth();
    // The judgement of the pair as it is now, measured again when the eyes or rows changed.
    const DepthReport& CurrentDepth();
    // While followed (the depth panel is shown) every change of the pair sends depthChanged. A change
    // of the eyes or of the rows is measured on the pool while the window shows the pair at once; the
    // judgement follows when the measurement of the pair as it is then is done.
    void SetDepthFollowed(bool bFollowed);
    void DepthMayHaveChanged();
    // Whether a measurement of the depth runs (or waits to be taken in).
    bool IsDepthMeasuring() const { return m_pDepthJob != nullptr; }
    // For tests: while held, a finished measurement of the depth waits to be taken in until released.
    void HoldDepthMeasurement(bool bHold);
    bool m_bWindowTool = false;
    bool m_bDepthOverlay = false;

    // ---- files (VizpairView_Files.cpp) ----
    void OnOpenFile();
    void OnOpenPair();
    void OnSaveFile();
    // Writes the pair with its edits in a format chosen by file type (stereo photo file, MPO, JPS or a
    // picture for viewing) at the size and quality of the save options.
    void OnExportFile();
    void OnDropFiles(const QStringList& paths);
    void OnInitialUpdate() override;
    // Loads the file by its content and extension (MPO, stereo photo file, JPS or side-by-side picture) and
    // captions the window with its path: drops, the command line and recent files.
    bool OpenFile(const QString& strPathName) override;
    // Two paths are a left and a right picture, opened as a pair (a recent entry of a pair).
    bool OpenFiles(const QStringList& paths) override;
    // The name patterns of the pictures and stereo files the open dialog offers.
    static QStringList OpenPatterns();
    // "Vizpair - " and the name, with the modified mark when the picture has unsaved work.
    void SetFileCaption(const QString& strName);
    // Loads strPath by the reader the extension chooses and, when that worked, makes it the view's
    // file under the caption strCaption; gives whether it worked (a failure has said why). With bRgbd
    // the picture is read as RGB-D whatever its name.
    bool OpenAs(
        const QString& strPath, const QString& strLowerExt, const QString& strCaption, bool bRgbd = false);
    // Loads a left and a right picture and, when that worked, makes the left one the view's file
    // under the caption strCaption; gives whether it worked (a failure has said why).
    bool OpenPairAs(const QString& strLeft, const QString& strRight, const QString& strCaption);

    // ---- the first picture of a large JPEG (VizpairView_FirstPicture.cpp) ----
    // Whether the window shows a JPEG being opened from its reduced decode while the full decode runs.
    // Meanwhile the pair holds what it held before; every command but opening another file waits.
    bool IsFullPicturePending() const { return m_pPending != nullptr; }
    // For tests: while held, a finished full decode waits to be shown until released.
    void HoldFullPicture(bool bHold);

    // ---- the view's own display modes (VizpairView_Display.cpp) ----
    // The wiggle: the first and the second eye window in turn, every kWiggleMs; a way of looking, not
    // an edit. Any display mode of the pair ends it.
    static constexpr int kWiggleMs = 150;
    bool m_bWiggle = false;
    int m_nWiggleEye = 0; // 0: the first eye window is shown, 1: the second
    void OnViewWiggle();
    void StopWiggle();
    void OnWiggleTick();
    void OnUpdateWiggle(CCmdUI* pCmdUI);
    // The composite's columns that the view shows: both windows side by side, one, or the wiggle's.
    qint64 ShownWidth() const;
    int ShownColumn() const;
    // The pair over the whole screen, as the view shows it or interleaved (a CFullScreenView pattern).
    void ShowFullScreen(int nPattern);
    void OnViewFullScreen();
    void OnViewFullRows();
    void OnViewFullColumns();
    void OnViewFullCheckerboard();
    CFullScreenView* FullScreen() const;

signals:
    void statusText(int nPane, const QString& strText);
    // The pair's depth judged again (bLoaded false: no pair).
    void depthChanged(const DepthReport& report, bool bLoaded);
    // The same for the display chosen (bChosen false: none is), after each depthChanged.
    void displayDepthChanged(const DisplayJudgement& judged, bool bChosen);
    // The command line named a folder, not a picture: the frame shows it as a desk.
    void folderGiven(const QString& strFolder);

protected:
    void paintEvent(QPaintEvent* pEvent) override;
    void keyPressEvent(QKeyEvent* pEvent) override;
    void mouseMoveEvent(QMouseEvent* pEvent) override;
    void mousePressEvent(QMouseEvent* pEvent) override;
    void mouseReleaseEvent(QMouseEvent* pEvent) override;
    void mouseDoubleClickEvent(QMouseEvent* pEvent) override;
    void wheelEvent(QWheelEvent* pEvent) override;
    void dragEnterEvent(QDragEnterEvent* pEvent) override;
    void dragMoveEvent(QDragMoveEvent* pEvent) override;
    void dropEvent(QDropEvent* pEvent) override;

private:
    void UpdateCursor();

    // ---- the arrow keys' runs (VizpairView_Commands.cpp) ----
    void NudgeByKey(int nKey, int dx, int dy, bool bContinuesRun);
    ulong m_nKeyTime = 0; // of the key event being handled, in ms
    int m_nRunKey = 0; // the arrow key whose run the next press of it within kArrowRunMs continues
    ulong m_nRunTime = 0;
    bool m_bNudgingByKey = false;

    // ---- the first picture (VizpairView_FirstPicture.cpp) ----
    struct PendingPicture;
    std::unique_ptr<PendingPicture> m_pPending;
    bool m_bHoldFullPicture = false;
    // Shows strPath's reduced decode at the fitted size and decodes it in full in the background;
    // false (nothing changed) when the file is not a JPEG larger than the window that decodes so.
    bool OpenWithFirstPicture(const QString& strPath, const QString& strLowerExt, const QString& strCaption);
    // The same for a stereo photo file, from its two records.
    bool OpenStereoFileWithFirstPicture(const QString& strPath, const QString& strCaption);
    // The same for a left and a right JPEG of one size, opened as a pair.
    bool OpenPairWithFirstPicture(const QString& strLeft, const QString& strRight, const QString& strCaption);
    // The first look at two eyes' JPEGs of one size for a pending picture that holds their full
    // decode: starts that decode and, while it runs, gives the pending picture its preview; false when
    // they do not gain from one (then nothing was started, or the decode's result is not wanted).
    bool FirstLookAtEyes(PendingPicture& pending, const QByteArray& first, const QByteArray& second);
    // Shows a pending picture from its reduced decode; false when that cannot stand for it.
    bool ShowFirstLook(std::unique_ptr<PendingPicture> pPending, ReducedJpeg::Picture reduced);
    // Runs the pending picture's full decode on the pool, its watcher to report the end.
    void StartFullDecode(PendingPicture& pending);
    // Shows the pending picture's preview and runs its full decode on the pool unless it runs already.
    void StartFirstPicture(std::unique_ptr<PendingPicture> pPending);
    // Another load supersedes a pending one: its decode is dropped, and the commands that waited.
    void CancelFirstPicture();
    // The full decode is there: the pair takes it as a plain load would, then the waiting commands run.
    void OnFullPictureDecoded();
    // Keeps fn for when the full picture is there; false (fn not kept) when nothing is pending.
    bool DeferWhilePending(std::function<void()> fn);
    // A command of the view's map that waits for the full picture.
    template <void (CMyVizpairView::*pfn)()> void AfterFullPicture()
    {
        if (!DeferWhilePending([this] { (this->*pfn)(); }))
            (this->*pfn)();
    }
    // The pending picture's shown part scaled to the drawn size; null when there is none.
    const QImage* PendingPictureAt(QSize drawn);
    // A pair is loaded, or a first picture stands for the one being opened.
    bool HasPicture() const { return m_pair.m_bLoaded || m_pPending; }
    qint64 ShownHeight() const;
    int EyeWidthShown() const;
    // Makes the pair's last load the view's file under strCaption when it worked, else says why.
    bool TakeOpenedFile(const QString& strPath, const QString& strCaption);
    // The offset between the eyes that an opened MPO or spatial HEIC records (a camera's parallax, a
    // spatial photo's window) as the first step of the history, so that the user can undo it; the
    // file as opened counts as saved.
    void TakeRecordedOffset(const QString& strPath);
    // The same for a pair opened from a left and a right picture.
    bool TakeOpenedPair(const QString& strLeft, const QString& strRight, const QString& strCaption);
    // A picture of the shown size W x H is new: fitted to the window when larger, else at 100 %.
    void FitNewPicture(qint64 nWidth, qint64 nHeight);
    // What the load of the picture just taken had to make up (a damaged file), in pane 0; a new
    // picture without any takes away what an earlier one said there.
    void ShowLoadWarnings(const std::vector<CWarningLog::Warning>& warnings);
    bool m_bLoadWarningShown = false;

    CCropTool m_cropTool { *this };
    CEditHistory m_history;
    QString m_strTitle; // of the picture shown; empty for none or a pasted one
    QStringList m_sourcePaths; // the files the pair shown was read from, which an export never replaces

    // ---- rendering state (VizpairView_Render.cpp) ----
    // The composite scaled to the drawn size, kept while the composite and the drawn size stay the
    // same; only for reductions (enlargements are rendered straight from the composite).
    QImage m_reduced;
    quint64 m_nReducedGeneration = 0;
    QSize m_reducedSize;
    QSize m_reducedSource;
    int m_nReducedColumn = 0;
    QTimer m_wiggleTimer;
    QPointer<CFullScreenView> m_pFullScreen;

    // Canvas size of the last layout; RenderCanvas renders against it.
    QSize m_canvasSize;
    // The window's worth of canvas, kept between paints so a repaint allocates nothing.
    CBitmap m_bmpWindow;
    CDC m_dcWindow;

    // Lays out for the client size that the scroll bars of the result will leave; gives the canvas.
    QSize LayoutForWindow();
    void OnClientResized() override;
    // The composite region W x H scaled down to the drawn size, made again only when either changed.
    const QImage* ReducedPicture(int nWidth, int nHeight, QSize drawn);

    // ---- depth state (VizpairView_Depth.cpp) ----
    CDepthState& Depth();
    // Tints the picture part (canvas rectangle) of a raster whose top-left is canvas point origin.
    void DrawDepthOverlay(CBitmap& target, const QRect& part, QPoint origin);
    std::unique_ptr<CDepthState> m_pDepth;
    bool m_bDepthFollowed = false;
    // The measurement running on the pool, at most one: what it measures and what it found.
    struct DepthJob;
    std::shared_ptr<DepthJob> m_pDepthJob;
    QFutureWatcher<void> m_depthWatcher;
    bool m_bHoldDepthMeasurement = false;
    void MeasureDepthInBackground();
    void OnDepthMeasured();
};
