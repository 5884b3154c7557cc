// Placeholder until the crop tool lands.
#include "view/VizpairView.h"

void CMyVizpairView::OnCropFree() { }
void CMyVizpairView::OnCrop11() { }
void CMyVizpairView::OnCrop53() { }
void CMyVizpairView::OnCrop43() { }
void CMyVizpairView::OnCrop32() { }
void CMyVizpairView::OnCropReset() { }
void CMyVizpairView::OnMouseMove(QPoint) { }
void CMyVizpairView::OnLButtonDown(QPoint) { }
void CMyVizpairView::OnLButtonUp(QPoint) { }
void CMyVizpairView::DrawCropOverlay(CDC*, QPoint, int, int, int, int) { }
bool CMyVizpairView::OnSetCursor() { return false; }
