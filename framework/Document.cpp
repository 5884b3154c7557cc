#include "framework/Document.h"

CDocument::CDocument() = default;

CDocument::~CDocument() = default;

bool CDocument::OnNewDocument()
{
    DeleteContents();
    SetModifiedFlag(false);
    return true;
}

void CDocument::DeleteContents() { }
