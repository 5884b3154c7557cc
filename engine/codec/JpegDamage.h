#pragma once

#include <QByteArray>

// A JPEG whose data ends early still decodes: the decoder makes up the rows it has no data for (grey).
// They are counted here so that the loss can be told.
namespace JpegDamage {

// The rows of the picture that its data does not reach; 0 for a whole JPEG, and for data that is no
// JPEG the decoder can start on.
int MissingRows(const QByteArray& jpeg);

// Puts a warning in the thread's log (CWarningLog) when the JPEG is cut short. Cheap for a whole file:
// only a file that ends before its end-of-image marker is decoded again to count.
void Check(const QByteArray& jpeg);

// The rows that a decoder meeting the end of the data while reading the given MCU row still has whole.
int RowsMissingAt(unsigned nImageHeight, unsigned nMcuRow, int nMaxVerticalSampling);

} // namespace JpegDamage
