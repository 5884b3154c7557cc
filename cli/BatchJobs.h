#pragma once

#include "CliOptions.h"
#include "CliResult.h"
#include "Conversion.h"

#include <QByteArray>

#include <vector>

// One item of a batch: a stereo picture, or a left and a right picture.
struct BatchItem {
    QByteArray input; // the left picture of a pair
    QByteArray right; // empty for a stereo picture
};

// The job of each item when a batch writes into a folder (-d), in the items' order, or why the item
// is refused. A pair's output is named after its left picture. Two inputs of one base name would
// write one file: the later ones are refused. So would two whose names differ only in case, where the
// folder takes them for one.
std::vector<CliResult<ConversionJob>> JobsInFolder(
    const QByteArray& folder, const std::vector<BatchItem>& items, const CliOptions& options);
