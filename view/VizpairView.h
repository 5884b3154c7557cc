#pragma once

#include "engine/align/DisplayDepth.h"
#include "engine/pair/StereoPair.h"
#include "framework/View.h"

#include <QImage>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QPaintDevice;
class QPainter;
class QPrinter;
class CEditStep;
class CDepthState;
struct DepthReport;
class CFullScreenView;
class CFileFlows;
class CFirstPicture;
class CViewHistory;
class CViewTools;
class CViewDepth;
class CDisplayModes;

// The one view: shows the pair's composite at a zoom step or fitted to the window and carries the
// editing commands and keys; each other concern is an object of its own that the view feeds:
//   VizpairView.cpp           construction, message map, Qt events to handlers, cursors
//   VizpairView_Render.cpp    drawn size, canvas, status text, the paint
//   VizpairView_Commands.cpp  editing commands, keys, zooming about a point, printing
//   VizpairView_Align.cpp     automatic alignment, fine turn and scale of the right eye
//   FileFlows.cpp             open, open pair, save, export, drop, command line   (CFileFlows)
//   FirstPicture.cpp          the reduced first look at a large JPEG              (CFirstPicture)
//   ViewHistory.cpp           history, unsaved work, clipboard, neighbours        (CViewHistory)
//   ViewTools.cpp             crop, zoom and window-point tools                   (CViewTools)
//   ViewDepth.cpp             stereo window, colours, floating window, depth      (CViewDepth)
//   DisplayModes.cpp          the wiggle and the full-screen view                 (CDisplayModes)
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

    // The concerns, each with its own commands and state.
    CFileFlows& Files() { return *m_pFiles; }
    CFirstPicture& FirstPicture() { return *m_pFirstPicture; }
    CViewHistory& History() { return *m_pHistory; }
    CViewTools& Tools() { return *m_pTools; }
    CViewDepth& Depth() { return *m_pDepth; }
    CDisplayModes& Display() { return *m_pDisplay; }
    const CFirstPicture& FirstPicture() const { return *m_pFirstPicture; }
    const CDisplayModes& Display() const { return *m_pDisplay; }

    // ---- the paint (VizpairView_Render.cpp), the printed page and the display mode (_Commands.cpp) ----
    // The paint: draws the canvas part at the device origin given by the painter's state.
    void OnDraw(QPainter* pPainter);
    // Draws the whole canvas for the current client size at the device's top-left, one canvas pixel
    // to one device pixel: the printed page.
    void PrintCanvas(QPaintDevice* pDevice);
    // Shows the pair in one of CStereoPair's display modes; not an edit.
    void SetDisplayMode(int nMode);
    // Presses of one arrow key less than this apart are one step of the history.
    static constexpr ulong kArrowRunMs = 1000;

    // ---- the framework's calls, answered by the file flows and the history ----
    void OnInitialUpdate() override;
    bool OpenFile(const QString& strPathName) override;
    bool OpenFiles(const QStringList& paths) override;
    bool SaveModified() override;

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
    // The tools lay the picture out, zoom about a point and set the cursor as the view does.
    friend class CViewTools;

    void UpdateCursor();

    // The concern that a member function of the message map belongs to.
    template <class T> struct OwnerOf;
    template <class T, class R, class... A> struct OwnerOf<R (T::*)(A...)> {
        using type = T;
    };
    template <class T> T& Part();
    // A command of the view's map, handled by its concern.
    template <auto pfn> void Forward() { (Part<typename OwnerOf<decltype(pfn)>::type>().*pfn)(); }
    template <auto pfn> void ForwardUpdate(CCmdUI* pCmdUI)
    {
        (Part<typename OwnerOf<decltype(pfn)>::type>().*pfn)(pCmdUI);
    }
    // A command of the view's map that waits for the full picture while a first picture stands for it.
    template <auto pfn> void AfterFullPicture()
    {
        if (!DeferWhilePending([this] { Forward<pfn>(); }))
            Forward<pfn>();
    }
    // Keeps fn for when the full picture is there; false (fn not kept) when nothing is pending.
    bool DeferWhilePending(std::function<void()> fn);

    // ---- rendering (VizpairView_Render.cpp) ----
    // Computes the drawn size, edges, fitted scale and status text for the client size, as the
    // paint does; gives the canvas size. Changes nothing in the pair.
    QSize LayoutCanvas(QSize clientSize);
    // Renders the canvas rectangle `area` (canvas coordinates) into a raster of area's size,
    // including the crop overlay when the tool is armed.
    void RenderCanvas(CDC* pDC, const QRect& area);

    // ---- commands and keys (VizpairView_Commands.cpp) ----
    void OnKeyDown(int nKey);
    // A quarter turn of a loaded pair as one step of the history.
    void Rotate(bool bClockwise);
    void OnSwapEyes();
    void OnShiftRight();
    void OnShiftLeft();
    void OnRotateCw();
    void OnViewFitWindow();
    void OnViewAnaglyph();
    void OnViewSideBySide();
    void OnViewDubois();
    void OnViewGray();
    void OnViewActualSize();
    void OnShiftDown();
    void OnShiftUp();
    void OnRotateCcw();
    void OnFilePrint();
    void OnUpdateDisplayMode(CCmdUI* pCmdUI);
    void OnUpdateFitWindow(CCmdUI* pCmdUI);
    // The zoom step one further in or out; from fit-to-window display, the first step beyond the
    // fitted scale.
    int NextZoomIndex(bool bIn) const;
    // Shows the zoom step nIndex, leaving fit-to-window display, with the picture point under the
    // client point where it was.
    void ZoomAbout(int nIndex, QPoint point);
    // Sets the selection state to idle and its start to (0, 0).
    void ResetSelection();
    // Applies an edit of the pair as one step of the history (see CViewHistory::PushEdit).
    void PushEdit(std::unique_ptr<CEditStep> pCommand);

    // ---- alignment (VizpairView_Align.cpp) ----
    // Turns the right eye by dDegrees and scales it by dScale, as one step of the history; a run of
    // these steps is one step, resampled from the eye as it was before the run.
    void AdjustRightEye(double dDegrees, double dScale);
    void OnAutoAlign();
    void OnTurnRightEyeCw();
    void OnTurnRightEyeCcw();
    void OnEnlargeRightEye();
    void OnReduceRightEye();

    // ---- the arrow keys' runs (VizpairView_Commands.cpp) ----
    void NudgeByKey(int nKey, int dx, int dy, bool bContinuesRun);
    ulong m_nKeyTime = 0; // of the key event being handled, in ms
    int m_nRunKey = 0; // the arrow key whose run the next press of it within kArrowRunMs continues
    ulong m_nRunTime = 0;
    bool m_bNudgingByKey = false;

    // A pair is loaded, or a first picture stands for the one being opened.
    bool HasPicture() const;
    qint64 ShownHeight() const;

    std::unique_ptr<CViewHistory> m_pHistory;
    std::unique_ptr<CFileFlows> m_pFiles;
    std::unique_ptr<CFirstPicture> m_pFirstPicture;
    std::unique_ptr<CViewTools> m_pTools;
    std::unique_ptr<CViewDepth> m_pDepth;
    std::unique_ptr<CDisplayModes> m_pDisplay;

    // ---- rendering state (VizpairView_Render.cpp) ----
    // The composite scaled to the drawn size, kept while the composite and the drawn size stay the
    // same; only for reductions (enlargements are rendered straight from the composite).
    QImage m_reduced;
    quint64 m_nReducedGeneration = 0;
    QSize m_reducedSize;
    QSize m_reducedSource;
    int m_nReducedColumn = 0;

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
};
