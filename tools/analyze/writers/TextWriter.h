#pragma once

#include "engine/AnalysisTypes.h"
#include "theory/Chords.h"

#include <string>
#include <vector>

namespace analyze
{
/** The bar-line progression of the copy button, in the given notation. */
std::string formatText (const std::vector<ChordSegment>& history, chord::Notation notation);
} // namespace analyze
