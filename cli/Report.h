#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QStringList>

struct AlignResult;
struct DepthReport;
struct DisplayJudgement;

// The --report line of one input: one JSON object on one line (JSON Lines), keys in a fixed order.
namespace Report {

// input: the input's name, or [left, right]; align: what --align did (null without it); loss: what
// the conversion had to make up or leave out (a damaged picture, metadata), after the judgement's own;
// display: the judgement for --display, a last key (none without it).
QByteArray Line(const QJsonValue& input, const AlignResult* pAlign, const DepthReport& depth,
    const QStringList& loss = QStringList(), const DisplayJudgement* pDisplay = nullptr);

} // namespace Report
