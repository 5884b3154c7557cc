#include "app/VizpairDoc.h"

CMyVizpairDoc::CMyVizpairDoc() = default;

CMyVizpairDoc::~CMyVizpairDoc() = default;
