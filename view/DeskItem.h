#pragma once

#include <QString>

struct DeskItem { QString strFirst; QString strSecond; };
