#pragma once

#include "engine/StereoPair.h"
#include "framework/View.h"
#include "view/CropTool.h"

#include <QImage>
#include <QPoint>
#include <QString>
#include <QStringList>

class QPaintDevice;
class QPainter;
class QPrinter;

// The one view: shows the pair's composite at a zoom step or fitted to the window, runs the crop and
// zoom tools, and carries the editing commands, keys and file flows. Split by concern:
//   VizpairView.cpp           construction, message map, Qt events to handlers, cursors
//   VizpairView_Render.cpp    drawn size, canvas, status text, the paint
//   CropTool.cpp              crop tool: arming, mouse, overlay (an object the view feeds)
//   VizpairView_Commands.cpp  editing commands, keys, zoom tools, printing
//   VizpairView_Files.cpp     open, open pair, save, drop, recent file, initial update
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
        PicturePane = 1, // picture size, offset and scale; sent after each layout
        CropPane = 2, // mouse position and selection while the crop tool is armed
    };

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

    // ---- commands and keys (VizpairView_Commands.cpp) ----
    void OnSwapEyes();
    void OnViewAnaglyph();
    void OnViewSideBySide();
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
    void OnPrevImage();
    void OnNextImage();
    void OnFilePrint();
    // Draws the whole canvas for the current client size at the device's top-left, one canvas pixel
    // to one device pixel: the printed page.
    void PrintCanvas(QPaintDevice* pDevice);
    void OnKeyDown(int nKey);
    void OnRButtonDown(QPoint point);
    // The zoom click of a left release while the crop tool is disarmed.
    void ZoomClick(bool bForward);
    // Sets the selection state to idle and its start to (0, 0).
    void ResetSelection();
    // A quarter turn of a loaded pair, with the wait cursor for large eyes.
    void Rotate(void (CStereoPair::*pfnTurn)());

    // ---- files (VizpairView_Files.cpp) ----
    void OnOpenFile();
    void OnOpenPair();
    void OnSaveFile();
    void OnDropFiles(const QStringList& paths);
    void OnInitialUpdate() override;
    // Loads the file by its extension (stereo photo file or side-by-side picture) and captions the
    // window with its path: drops, the command line and recent files.
    bool OpenFile(const QString& strPathName) override;

signals:
    void statusText(int nPane, const QString& strText);

protected:
    void paintEvent(QPaintEvent* pEvent) override;
    void keyPressEvent(QKeyEvent* pEvent) override;
    void mouseMoveEvent(QMouseEvent* pEvent) override;
    void mousePressEvent(QMouseEvent* pEvent) override;
    void mouseReleaseEvent(QMouseEvent* pEvent) override;
    void mouseDoubleClickEvent(QMouseEvent* pEvent) override;
    void dragEnterEvent(QDragEnterEvent* pEvent) override;
    void dragMoveEvent(QDragMoveEvent* pEvent) override;
    void dropEvent(QDropEvent* pEvent) override;

private:
    void UpdateCursor();

    CCropTool m_cropTool { *this };

    // ---- rendering state (VizpairView_Render.cpp) ----
    // The composite scaled to the drawn size, kept while the composite and the drawn size stay the
    // same; only for reductions (enlargements are rendered straight from the composite).
    QImage m_reduced;
    quint64 m_nReducedGeneration = 0;
    QSize m_reducedSize;
    QSize m_reducedSource;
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
