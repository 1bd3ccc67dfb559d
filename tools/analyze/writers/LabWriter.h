#pragma once

#include "engine/AnalysisTypes.h"

#include <string>
#include <vector>

namespace analyze
{
/** "start end label" lines, seconds with three decimals, Harte labels. */
std::string formatLab (const std::vector<ChordSegment>& history, double duration);
} // namespace analyze
