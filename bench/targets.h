#pragma once
#include <cstdio>
#include <string>

#include "report.h"

// Prints whether the measured medians meet the speed targets, one line each; returns the
// name=value pairs of the verdicts (1 met, 0 missed).
std::string PrintTargets(const TReport& report, std::FILE* out);
