/*
 * Turns chord numbers and pitch classes into display text. A chord is split into root and quality;
 * the root picks a name from the table of the chosen notation, and the quality picks a row of the
 * shared table that supplies the suffix or the description. The functions keep no state between
 * calls.
 */
#include "theory/Chords.h"

#include <cstring>

namespace chord
{

namespace
{
// Index 10 is B and 11 is H here, where the international table has Bb and B.
constexpr std::array<const char*, 12> kGermanNames { "C", "Cis", "D", "Es", "E", "F",
                                                     "Fis", "G", "As", "A", "B", "H" };
constexpr std::array<const char*, 12> kInternationalNames { "C", "C#", "D", "Eb", "E", "F",
                                                            "F#", "G", "Ab", "A", "Bb", "B" };

constexpr const char* kNoChordSymbol = "N.C.";
constexpr const char* kSingleNoteSuffix = " (Ton)";
constexpr const char* kRootPlaceholder = "%s";

constexpr uint32_t kMinorThirdBit = 1u << 3;
constexpr uint32_t kMajorThirdBit = 1u << 4;
constexpr uint32_t kDiminishedFifthBit = 1u << 6;

// Minor-type chords get a lower-case root in German ("a-Moll"); the
// diminished ones keep the capital ("H vermindert").
constexpr bool isMinorType (uint32_t intervals) noexcept
{
    // Needs all three tests: m7b5 (0x449) has the minor third but also bit 6, so it keeps its
    // capital.
    return (intervals & kMinorThirdBit) != 0
           && (intervals & kMajorThirdBit) == 0
           && (intervals & kDiminishedFifthBit) == 0;
}
} // namespace

const char* pitchName (int pitchClass, Notation notation) noexcept
{
    // The second modulo handles negative input: -1 becomes 11.
    const auto pc = static_cast<size_t> (((pitchClass % 12) + 12) % 12);
    return notation == German ? kGermanNames[pc] : kInternationalNames[pc];
}

std::string symbol (int chord, int bass, Notation notation, bool slash)
{
    if (! isValid (chord))
        return kNoChordSymbol;

    const int r = root (chord);
    const int q = quality (chord);

    std::string s = pitchName (r, notation);
    s += kQualities[static_cast<size_t> (q)].suffix;

    // This row's suffix is empty, so without the addition a single C would read like C major. The
    // bass is ignored.
    if (q == kSingleNoteQuality)
        return s + kSingleNoteSuffix;

    if (slash && bass >= 0 && bass != r && isChordTone (chord, bass))
    {
        s += '/';
        s += pitchName (bass % 12, notation);
    }

    return s;
}

std::string description (int chord, Notation notation)
{
    if (! isValid (chord))
        return {};

    const auto& row = kQualities[static_cast<size_t> (quality (chord))];
    std::string name = pitchName (root (chord), notation);

    // Names are ASCII, so lower-casing the first byte is enough.
    if (notation == German && isMinorType (row.intervals) && name[0] >= 'A' && name[0] <= 'Z')
        name[0] = static_cast<char> (name[0] - 'A' + 'a');

    std::string text = row.description;
    const auto at = text.find (kRootPlaceholder);

    // Replaces the first placeholder only, so a description must not hold a second one.
    if (at != std::string::npos)
        text.replace (at, std::strlen (kRootPlaceholder), name);

    return text;
}

} // namespace chord
