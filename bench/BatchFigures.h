#pragma once

// The figures of the window's batch (批量处理), kept apart from the others: its runner set against
// vizpair-cli -d with the same options, and how long the window's event loop stalls meanwhile.

#include "AlignFigures.h"

#include <QString>

#include <string>
#include <vector>

struct BatchFigureSet {
    TimedFigure speed; // the runner's rounds / the converter's
    std::vector<double> stallMs; // per round of the runner: the event loop's longest wait beyond its timer
    bool stallFailed = false;
    std::string stallDetail;
};

// nPairs pairs of two eyes of 4000 x 3000 (divided by divisor), aligned and written as JPEG;
// runs rounds of each side, alternately. cli is the converter to set the runner against.
BatchFigureSet BatchFigures(int divisor, int runs, int nPairs, const QString& cli, const QString& dir);
