/*
 * Turns analysed chord segments into copyable text in two stages, first filtering and merging them
 * into a list of symbols, then laying that list out in bars and lines.
 */
#include "text/CopyText.h"

std::vector<std::string> progressionSymbols (const std::vector<ChordSegment>& segments, chord::Notation notation)
{
    std::vector<std::string> symbols;
    std::string previous;

    for (const auto& segment : segments)
    {
        if (! chord::isValid (segment.chord)
            || chord::quality (segment.chord) == chord::kSingleNoteQuality
            || segment.end - segment.start < kMinimumCopiedSeconds)
            continue;

        auto symbol = chord::symbol (segment.chord, segment.bass, notation, true);

        // Compares finished symbols, not chord numbers, so C followed by C/E gives two entries.
        if (symbol != previous)
            symbols.push_back (symbol);

        previous = std::move (symbol);
    }

    return symbols;
}

std::string progressionText (const std::vector<ChordSegment>& segments, chord::Notation notation)
{
    const auto symbols = progressionSymbols (segments, notation);
    std::string text;

    for (size_t i = 0; i < symbols.size(); ++i)
    {
        text += "| ";
        text += symbols[i];
        text += " ";

        // Closes a full line after indices 3, 7, 11 and so on.
        if (i % kCopiedChordsPerLine == kCopiedChordsPerLine - 1)
            text += "|\n";
    }

    if (symbols.size() % kCopiedChordsPerLine != 0)
        text += "|";

    // Exactly four or eight symbols end in a line feed, which is dropped here.
    while (! text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\t' || text.back() == '\r'))
        text.pop_back();

    return text;
}
