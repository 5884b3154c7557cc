#pragma once

#include "engine/core/LoadError.h"

#include <QMetaType>

// Lets tables of cases hold a LoadError.
Q_DECLARE_METATYPE(LoadError)
