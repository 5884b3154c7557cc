#pragma once

#include "framework/Document.h"

// The single-document architecture needs a document; this one holds nothing. The pictures live in
// the view and its pair, and the view reads and writes files itself.
class CMyVizpairDoc : public CDocument {
    Q_OBJECT
public:
    CMyVizpairDoc();
    ~CMyVizpairDoc() override;
};
