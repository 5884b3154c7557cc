#pragma once

#include "engine/core/LoadError.h"

#include <QString>

// Why a load failed, as a sentence for the user; empty for None.
QString LoadErrorReason(LoadError error);

// The user's message for a load that left the pair as it was: names the file and says why.
QString LoadErrorText(LoadError error, const QString& strPath);
