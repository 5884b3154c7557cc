// Placeholder until the editing commands land.
#include "view/VizpairView.h"

void CMyVizpairView::OnSwapEyes() { }
void CMyVizpairView::OnViewAnaglyph() { }
void CMyVizpairView::OnViewSideBySide() { }
void CMyVizpairView::OnViewFitWindow() { }
void CMyVizpairView::OnViewActualSize() { }
void CMyVizpairView::OnShiftRight() { }
void CMyVizpairView::OnShiftLeft() { }
void CMyVizpairView::OnShiftDown() { }
void CMyVizpairView::OnShiftUp() { }
void CMyVizpairView::OnRotateCcw() { }
void CMyVizpairView::OnRotateCw() { }
void CMyVizpairView::OnZoomInTool() { }
void CMyVizpairView::OnZoomOutTool() { }
void CMyVizpairView::OnPrevImage() { }
void CMyVizpairView::OnNextImage() { }
void CMyVizpairView::OnFilePrint() { }
void CMyVizpairView::OnKeyDown(int) { }
void CMyVizpairView::OnRButtonDown(QPoint) { }
void CMyVizpairView::ZoomClick(bool) { }
void CMyVizpairView::ResetSelection() { }
