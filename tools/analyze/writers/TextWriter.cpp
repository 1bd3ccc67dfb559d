#include "TextWriter.h"

#include "text/CopyText.h"

namespace analyze
{
std::string formatText (const std::vector<ChordSegment>& history, chord::Notation notation)
{
    // The copy button's own function, so the file and the clipboard never disagree.
    return progressionText (history, notation);
}
} // namespace analyze
