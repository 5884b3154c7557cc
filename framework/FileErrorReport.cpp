#include "framework/FileErrorReport.h"

#include "framework/MessageBox.h"

void AfxReportFileException(const CFileException& e)
{
    AfxMessageBox(AfxFileExceptionText(e), MB_ICONSTOP);
}
