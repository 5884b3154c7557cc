#pragma once

#include "engine/core/FileResult.h"

#include <QString>

// A writer's failure in the converter's words: the file's own cause, else the writer's sentence.
QString WriteErrorText(const FileResult& result);
