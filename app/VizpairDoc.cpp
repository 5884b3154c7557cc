#include "app/VizpairDoc.h"

CMyVizpairDoc::CMyVizpairDoc() = default;

CMyVizpairDoc::~CMyVizpairDoc() = default;

bool CMyVizpairDoc::OnNewDocument()
{
    return CDocument::OnNewDocument();
}

void CMyVizpairDoc::Serialize(CArchive&) { }
