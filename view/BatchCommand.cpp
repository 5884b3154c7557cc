#include "view/BatchDialog.h"
#include "view/FileFlows.h"
#include "view/VizpairView.h"

#include "framework/CmdTarget.h"

void CFileFlows::OnBatchProcess()
{
    if (m_view.m_strPath.isEmpty() || !m_pair.m_bLoaded)
        return;
    // A pair read from two files is shown under its left file's name; a saved pair is its file.
    const bool bPair = m_sourcePaths.size() >= 2 && m_sourcePaths[0] == m_view.m_strPath;
    CBatchDialog dialog({ DeskItem { m_view.m_strPath, bPair ? m_sourcePaths[1] : QString() } }, m_view.window());
    dialog.exec();
}

void CFileFlows::OnUpdateBatchProcess(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(!m_view.m_strPath.isEmpty() && m_pair.m_bLoaded);
}
