#include "Report.h"

#include "engine/align/AutoAlign.h"
#include "engine/align/DepthReport.h"
#include "engine/align/DisplayDepth.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <vector>

namespace {

// Enough digits for thousandths and tenths of a pixel, without float noise in the line.
double rounded(double value, int nDecimals)
{
    const double scale = std::pow(10.0, nDecimals);
    return std::round(value * scale) / scale;
}

// The object of these keys and values, in this order (QJsonObject would sort them).
QByteArray joined(const std::vector<std::pair<const char*, QJsonValue>>& fields)
{
    QByteArray text = "{";
    for (const auto& [key, value] : fields) {
        if (text.size() > 1)
            text += ',';
        text += '"';
        text += key;
        text += "\":";
        // A one-element array gives the value's own compact text between its brackets.
        const QByteArray wrapped = QJsonDocument(QJsonArray { value }).toJson(QJsonDocument::Compact);
        text += wrapped.mid(1, wrapped.size() - 2);
    }
    return text + '}';
}

} // namespace

namespace Report {

QByteArray Line(const QJsonValue& input, const AlignResult* pAlign, const DepthReport& depth,
    const QStringList& loss, const DisplayJudgement* pDisplay)
{
    const bool bAligned = pAlign && pAlign->Aligned();
    QJsonArray warnings;
    // A refused alignment says why first: the pair was reported as it was.
    if (pAlign && !bAligned && pAlign->Text().english)
        warnings.append(pAlign->English());
    for (DepthReport::Warning warning : depth.warnings)
        warnings.append(QString::fromUtf8(DepthReport::Text(warning).english));
    for (const QString& text : loss)
        warnings.append(text);
    // What could not be measured has no figure.
    const bool bDepth = depth.bMeasured;
    auto figure = [](bool bKnown, double value, int nDecimals) {
        return bKnown ? QJsonValue(rounded(value, nDecimals)) : QJsonValue(QJsonValue::Null);
    };
    QJsonValue model = QJsonValue::Null;
    if (bAligned) {
        const AlignResult& a = *pAlign;
        // Eye pixels of the right eye as it was to the right eye as it is (a homography, last term 1).
        QJsonObject terms { { "m11", rounded(a.m11, 8) }, { "m12", rounded(a.m12, 8) },
            { "m21", rounded(a.m21, 8) }, { "m22", rounded(a.m22, 8) }, { "dx", rounded(a.dx, 4) },
            { "dy", rounded(a.dy, 4) }, { "m31", rounded(a.m31, 12) }, { "m32", rounded(a.m32, 12) } };
        if (a.dRadial != 0)
            terms.insert(QStringLiteral("radial"), rounded(a.dRadial, 8));
        // Both eyes turned as two cameras would be; else the right eye alone; untouched: nothing beat
        // the eyes as they came.
        const char* kind = a.bUntouched ? "untouched"
            : a.bBothEyes               ? "rectification"
            : a.bKeystone               ? "keystone"
                                        : "similarity";
        model = QJsonObject { { "kind", kind }, { "terms", terms } };
    }
    // QJsonObject sorts its keys; the line keeps the documented order, so it is joined by hand.
    std::vector<std::pair<const char*, QJsonValue>> fields = {
        { "input", input },
        { "aligned", bAligned },
        { "rotation_deg", bAligned ? rounded(pAlign->dRotation, 4) : 0.0 },
        { "scale", bAligned ? rounded(pAlign->dScale, 6) : 1.0 },
        { "vertical_shift_px", bAligned ? rounded(pAlign->dShiftY, 2) : 0.0 },
        { "vertical_error_px",
            QJsonObject { { "median", figure(depth.nMatches > 0, depth.dVerticalMedian, 3) },
                { "p90", figure(depth.nMatches > 0, depth.dVerticalP90, 3) } } },
        { "near_permille", figure(bDepth, depth.dNearPermille, 2) },
        { "far_permille", figure(bDepth, depth.dFarPermille, 2) },
        { "depth_permille", figure(bDepth, depth.dDepthPermille, 2) },
        { "comfort", QString::fromLatin1(DepthReport::ComfortName(depth.comfort)) },
        { "window_violation",
            QJsonObject { { "left", depth.bViolationLeft }, { "right", depth.bViolationRight } } },
        { "eyes_swapped", depth.bEyesSwapped },
        { "flat", depth.bFlat },
        { "warnings", warnings },
        { "front_share", figure(bDepth, depth.dInFrontShare * 1000, 2) },
        { "window_offset_px", depth.nWindowOffset },
        { "kept_share",
            bAligned && pAlign->nMatches > 0
                ? QJsonValue(rounded(double(pAlign->nInliers) / pAlign->nMatches, 4))
                : QJsonValue(QJsonValue::Null) },
        { "model", model },
    };
    QByteArray line = joined(fields);
    if (pDisplay) {
        // Its keys in their documented order too, so it is joined the same way.
        const DisplayJudgement& d = *pDisplay;
        const bool bMeasured = d.bMeasured;
        std::vector<std::pair<const char*, QJsonValue>> display = {
            { "name", QString::fromLatin1(DisplayProfile::Name(d.kind)) },
            { "near_deg", figure(bMeasured, d.dNearDeg, 3) },
            { "far_deg", figure(bMeasured, d.dFarDeg, 3) },
            { "comfort", QString::fromLatin1(DepthReport::ComfortName(d.comfort)) },
            { "divergent", bMeasured ? QJsonValue(d.bDivergent) : QJsonValue(QJsonValue::Null) },
            { "far_mm", figure(bMeasured, d.dFarMm, 2) },
        };
        if (d.kind == DisplayProfile::kHeadset)
            display.emplace_back("fov_deg", rounded(d.dFovDeg, 2));
        line.chop(1);
        line += ",\"display\":" + joined(display) + '}';
    }
    return line + '\n';
}

} // namespace Report
