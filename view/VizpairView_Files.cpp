// Placeholder until the file flows land.
#include "view/VizpairView.h"

void CMyVizpairView::OnOpenFile() { }
void CMyVizpairView::OnOpenPair() { }
void CMyVizpairView::OnSaveFile() { }
void CMyVizpairView::OnDropFiles(const QStringList&) { }
void CMyVizpairView::OnInitialUpdate() { CScrollView::OnInitialUpdate(); }
