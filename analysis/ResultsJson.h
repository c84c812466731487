#pragma once
// The analysis part of results.json (docs/FORMATS.md: keys are never renamed or dropped):
// "limit", "naevi" (every accepted mole of both images, baseline first), "pairs" (the result
// rows in the order the result lists show them, numbered from 1, "conspicuous" at the limit),
// "counts" and "timings_ms". The caller adds what describes the input (record, scale, region,
// transformation).
#include <QJsonObject>

class TAnalysisRun;

QJsonObject AnalysisResultsJson(const TAnalysisRun& run);
