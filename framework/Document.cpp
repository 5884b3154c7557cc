#include "framework/Document.h"

#include "engine/FileException.h"
#include "framework/Archive.h"
#include "framework/WinApp.h"

#include <QFileInfo>

CDocument::CDocument() = default;

CDocument::~CDocument() = default;

bool CDocument::OnNewDocument()
{
    DeleteContents();
    m_strPathName.clear();
    m_strTitle.clear();
    SetModifiedFlag(false);
    return true;
}

bool CDocument::OnOpenDocument(const QString& strPathName)
{
    CFile file(strPathName, CFile::modeRead);
    DeleteContents();
    if (file.GetLength() > 0) {
        CArchive ar(&file, CArchive::load);
        Serialize(ar);
    }
    file.Close();
    SetModifiedFlag(false);
    return true;
}

void CDocument::DeleteContents() { }

void CDocument::Serialize(CArchive&) { }

void CDocument::SetPathName(const QString& strPathName, bool bAddToMRU)
{
    m_strPathName = QFileInfo(strPathName).absoluteFilePath();
    m_strTitle = QFileInfo(strPathName).fileName();
    if (bAddToMRU)
        if (CWinApp* pApp = AfxGetApp())
            pApp->AddToRecentFileList(m_strPathName);
}
