#pragma once

#include <QPoint>
#include <QString>

class CDC;
class CMyVizpairView;

// The crop tool: armed by the crop commands, fed the view's mouse events, it draws its overlay on
// the canvas and applies the selected rectangle to the pair. Its state lives in the view's crop
// fields (m_bCropMode, m_nCropState, m_fCropRatio, m_ptStart, m_ptEnd, m_ptMouse, m_bInImage).
class CCropTool {
public:
    // The values of m_nCropState.
    enum State : int {
        Idle = 0, // armed, no corner chosen yet
        Dragging = 1, // first corner pressed, the second follows the mouse
        Selected = 2, // both corners chosen; the next release applies the rectangle
    };

    // The ratios of the crop commands; m_fCropRatio holds height over width, 0 for none.
    enum class Ratio { Free, OneToOne, FiveToThree, FourToThree, ThreeToTwo };
    static float RatioValue(Ratio ratio);

    explicit CCropTool(CMyVizpairView& view);

    // A crop command: arms the tool with the ratio, or disarms it when it was armed.
    void Arm(Ratio ratio);
    void MouseMove(QPoint point);
    void Press(QPoint point);
    // A left release while armed.
    void Release(QPoint point);
    // Back to no corner chosen.
    void ResetSelection();
    // Draws the overlay into a raster holding the canvas from canvas point `origin` on; the canvas
    // is nCanvasWidth x nCanvasHeight and the scroll positions are sx, sy.
    void DrawOverlay(CDC* pDC, QPoint origin, int nCanvasWidth, int nCanvasHeight, int sx, int sy) const;
    // The cursor resource for the mouse over the picture while armed; 0 when the tool shows none.
    int CursorId() const;
    // Pane 2's text for a crop rectangle in eye pixels, measured at the display scale in percent.
    static QString RectText(int x, int y, int nWidth, int nHeight, int nScalePercent);
    // Pane 2's text for the eye pixel under the mouse before a corner is chosen.
    static QString PointText(int x, int y);

private:
    CMyVizpairView& m_view;
};
