#pragma once

#include "view/CropTool.h"

#include <QCoreApplication>
#include <QPoint>

class CCmdUI;
class CMyVizpairView;
class CStereoPair;

// The view's mouse tools: the crop tool (its commands, mouse and readout), the zoom click tools and
// the window tool, which puts the point clicked at the stereo window. The view feeds them its mouse.
class CViewTools {
    Q_DECLARE_TR_FUNCTIONS(CMyVizpairView)
public:
    explicit CViewTools(CMyVizpairView& view);

    // ---- crop ----
    void OnCropFree();
    void OnCrop11();
    void OnCrop53();
    void OnCrop43();
    void OnCrop32();
    void OnCropReset();
    void OnUpdateCropTool(CCmdUI* pCmdUI);
    // Pane 2 shows the crop in force, or nothing when there is none.
    void ShowCropInForce();
    const CCropTool& Crop() const { return m_cropTool; }
    // Sets the selection state to idle and its start to (0, 0).
    void ResetSelection();

    // ---- the mouse, at client points ----
    void OnMouseMove(QPoint point);
    void OnLButtonDown(QPoint point);
    void OnLButtonUp(QPoint point);
    void OnRButtonDown(QPoint point);
    // Cursor for the current position and tools; false when the default cursor applies.
    bool OnSetCursor();

    // ---- zoom ----
    void OnZoomInTool();
    void OnZoomOutTool();
    void OnUpdateZoomTool(CCmdUI* pCmdUI);

    // ---- the window tool ----
    // Armed, a left click on the picture puts the point clicked at the window.
    void OnWindowTool();
    void OnUpdateWindowTool(CCmdUI* pCmdUI);
    bool IsWindowToolArmed() const { return m_bWindowTool; }

private:
    // The zoom click of a left release while the crop tool is disarmed, at a client point.
    void ZoomClick(bool bForward, QPoint point);
    // The window tool's click at a client point; false when it missed the picture.
    bool WindowClick(QPoint point);
    CMyVizpairView& m_view;
    CStereoPair& m_pair; // the view's
    CCropTool m_cropTool;
    bool m_bWindowTool = false;
};
