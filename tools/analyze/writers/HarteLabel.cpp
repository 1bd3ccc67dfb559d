#include "HarteLabel.h"

#include "theory/Chords.h"

#include <array>

namespace analyze
{
namespace
{
// Harte shorthand of each quality, in the order of chord::kQualities.
constexpr std::array<const char*, chord::kNumQualities> kHarteQualities {
    "maj", "min", "5", "1", "7", "maj7", "min7", "sus4", "sus2", "dim", "aug",
    "maj6", "min6", "maj(9)", "9", "maj9", "min9", "hdim7", "dim7", "minmaj7", "sus4(b7)", "min(9)"
};

/** The scale degree of a chord tone, as the chord's own spelling names it: the stacked second
    of the ninth chords is "9", the sixth of a diminished seventh "bb7", the fifth of an
    augmented chord "#5". */
const char* degreeOf (int semitones, int quality)
{
    const auto intervals = chord::kQualities[(size_t) quality].intervals;
    const bool hasThird = (intervals & 0x018u) != 0;

    switch (semitones)
    {
        case 2: return hasThird ? "9" : "2";
        case 3: return "b3";
        case 4: return "3";
        case 5: return "4";
        case 6: return "b5";
        case 7: return "5";
        case 8: return "#5";
        case 9: return quality == 18 ? "bb7" : "6";
        case 10: return "b7";
        case 11: return "7";
        default: return nullptr;
    }
}
} // namespace

std::string harteLabel (int chordIndex, int bass)
{
    if (! chord::isValid (chordIndex))
        return "N";

    const int root = chord::root (chordIndex);
    const int quality = chord::quality (chordIndex);

    std::string label = chord::pitchName (root, chord::International);
    label += ':';
    label += kHarteQualities[(size_t) quality];

    // Same test as the chord symbol: a single note never gets a bass, a foreign bass is dropped.
    if (quality != chord::kSingleNoteQuality && bass >= 0 && bass < 12 && bass != root
        && chord::isChordTone (chordIndex, bass))
    {
        if (const char* degree = degreeOf ((bass - root + 12) % 12, quality))
        {
            label += '/';
            label += degree;
        }
    }

    return label;
}
} // namespace analyze
