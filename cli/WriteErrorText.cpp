/*
 * Turns a failed write into text; only a cause other than CFileException::none brings in the path.
 */
#include "WriteErrorText.h"

#include "engine/core/ReasonWords.h"

QString WriteErrorText(const FileResult& result)
{
    return result.FileCause() != CFileException::none ? ReasonWords::Of(result.FileCause(), result.Path())
                                                      : result.Sentence();
}
