#include "view/BatchDialog.h"
#include "view/VizpairView.h"

#include "framework/CmdTarget.h"

void CMyVizpairView::OnBatchProcess()
{
    if (m_strPath.isEmpty() || !HasPicture())
        return;
    // A pair read from two files is shown under its left file's name; a saved pair is its file.
    const bool bPair = m_sourcePaths.size() >= 2 && m_sourcePaths[0] == m_strPath;
    CBatchDialog dialog({ DeskItem { m_strPath, bPair ? m_sourcePaths[1] : QString() } }, window());
    dialog.exec();
}

void CMyVizpairView::OnUpdateBatchProcess(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(!m_strPath.isEmpty() && HasPicture());
}
