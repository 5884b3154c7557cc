#pragma once

#include <QByteArray>
#include <QJsonValue>

struct AlignResult;
struct DepthReport;

// The --report line of one input: one JSON object on one line (JSON Lines), keys in a fixed order.
namespace Report {

// input: the input's name, or [left, right]; align: what --align did (null without it).
QByteArray Line(const QJsonValue& input, const AlignResult* pAlign, const DepthReport& depth);

} // namespace Report
