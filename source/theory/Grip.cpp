/*
 * Finds the best-scoring fingering of a chord by trying muted, open and fretted choices string by
 * string for a series of base frets. The recursion cuts branches that cannot meet the hard rules;
 * each complete fingering is then checked in full and scored. One context carries the chord's
 * tones and the best result so far through the whole search. Callers with a capo first convert the
 * sounding chord to a shape, whose key lets the cache reuse earlier results.
 */
#include "theory/Grip.h"

#include <algorithm>
#include <bitset>

namespace grip
{

namespace
{
// Any real fingering scores far above this; only the start value is below.
constexpr double kFoundThreshold = -1.0e8;

constexpr int kMinSounding = 3;
constexpr int kMinSoundingDyad = 2;
constexpr int kMaxSoundingDyad = 4;
constexpr int kMaxInnerMuted = 1;
constexpr int kMaxFingers = 4;

// Weights of the score, where the higher score wins. Negative weights are added, but the costs for
// inner muted strings, a missing fifth, silent top strings and a barre are stored positive and
// subtracted, so check the use before changing a sign.
constexpr double kPerSounding = 1.2;
constexpr double kPerPosition = -0.5;
constexpr double kPerSpan = -0.3;
constexpr double kPerInnerMuted = 1.6;
constexpr double kMissingFifth = 1.0;
constexpr double kPerSilentTop = 0.9;
constexpr double kWideSpan = -1.0;
constexpr int kWideSpanFrets = 3;
constexpr double kPerOpenLow = 0.4;
constexpr double kPerOpenHigh = -0.8;
constexpr int kHighPosition = 5;
constexpr double kBarreAtNut = 0.7;
constexpr double kBarreElsewhere = 0.4;
constexpr double kFourFingers = -0.2;

// Only for sounding strings: the negative value of a muted string would shift the pitch.
constexpr int pitchClassOf (int string, int fret) noexcept
{
    return (kOpenStrings[static_cast<size_t> (string)] + fret) % 12;
}

constexpr bool contains (uint32_t set, int pc) noexcept
{
    return ((set >> pc) & 1u) != 0;
}

// True when no string below this one sounds, so this one would be the
// lowest sounding string and has to play the bass.
bool belowAllMuted (const std::array<int, kNumStrings>& frets, int string) noexcept
{
    for (int s = 0; s < string; ++s)
        if (frets[static_cast<size_t> (s)] >= 0)
            return false;

    return true;
}

// Whether string `string` may sound given strings below it: the muted
// strings between the lowest sounding one and this one would all become
// inner muted strings, and a power chord allows no more than four strings.
bool maySound (const Finder::Context& context, const std::array<int, kNumStrings>& frets, int string) noexcept
{
    const bool dyad = context.toneCount <= 2;
    int sounding = 0, mutedSinceLowest = 0;

    // Muted strings below the lowest sounding one are not counted, so x3 followed by two muted
    // strings counts 2 and the next string must stay silent.
    for (int s = 0; s < string; ++s)
    {
        if (frets[static_cast<size_t> (s)] >= 0)
            ++sounding;
        else if (sounding > 0)
            ++mutedSinceLowest;
    }

    if (dyad)
        return mutedSinceLowest == 0 && sounding < kMaxSoundingDyad;

    return mutedSinceLowest <= kMaxInnerMuted;
}
} // namespace

Grip Finder::find (int shapeChord, int shapeBass)
{
    if (! chord::isValid (shapeChord) || chord::quality (shapeChord) == chord::kSingleNoteQuality)
        return {};

    Context context;
    context.root = chord::root (shapeChord);
    context.tones = chord::pitchClassSet (shapeChord);
    // A bass outside the chord, -1 included, falls back to the root: C with bass 4 keeps E, with
    // bass 2 it uses C.
    context.bass = chord::isChordTone (shapeChord, shapeBass) ? shapeBass : context.root;
    context.toneCount = static_cast<int> (std::bitset<12> (context.tones).count());
    context.fifth = (context.root + 7) % 12;
    context.bestScore = kNoScore;
    context.best = {};

    for (int baseFret = 0; baseFret <= kLastBaseFret; ++baseFret)
    {
        context.baseFret = baseFret;
        std::array<int, kNumStrings> frets {};
        descend (context, frets, 0);
    }

    if (context.bestScore > kFoundThreshold)
    {
        Grip result = context.best;
        result.found = true;
        return result;
    }

    return {};
}

// Fills one string per level, from index 0 upwards. Entries above the current string may be left
// over from earlier branches, so the checks made here must read only the strings below it.
void Finder::descend (Context& context, std::array<int, kNumStrings>& frets, int string)
{
    if (string == kNumStrings)
    {
        evaluate (context, frets);
        return;
    }

    const auto s = static_cast<size_t> (string);
    const int open = kOpenStrings[s];
    // Fret 0 is offered separately as the open string at every base fret, so the window never
    // starts below 1.
    const int lo = std::max (context.baseFret, 1);

    frets[s] = kMuted;
    descend (context, frets, string + 1);

    // Sounding choices are cut where every completion would fail a hard rule
    // anyway (wrong bass, too many muted strings inside the grip); the
    // fingerings that remain, and their order, are unchanged.
    if (! maySound (context, frets, string))
        return;

    // The lowest sounding string must play the bass.
    const bool lowestSounding = belowAllMuted (frets, string);
    const auto offered = [&] (int pc) { return contains (context.tones, pc) && (! lowestSounding || pc == context.bass); };

    if (offered (open % 12))
    {
        frets[s] = kOpen;
        descend (context, frets, string + 1);
    }

    for (int f = lo; f < lo + kWindowFrets; ++f)
    {
        if (offered ((open + f) % 12))
        {
            frets[s] = f;
            descend (context, frets, string + 1);
        }
    }
}

void Finder::evaluate (Context& context, const std::array<int, kNumStrings>& frets)
{
    int sounding = 0, lowest = -1, highest = -1, openCount = 0, frettedCount = 0;
    int minFret = 0, maxFret = 0;
    uint32_t sounded = 0;

    // The lowest and highest fret cover fretted strings only; open strings must not pull the
    // position down to 0.
    for (int s = 0; s < kNumStrings; ++s)
    {
        const int f = frets[static_cast<size_t> (s)];

        if (f < 0)
            continue;

        ++sounding;
        if (lowest < 0)
            lowest = s;
        highest = s;
        sounded |= 1u << pitchClassOf (s, f);

        if (f == 0)
        {
            ++openCount;
        }
        else
        {
            minFret = frettedCount == 0 ? f : std::min (minFret, f);
            maxFret = std::max (maxFret, f);
            ++frettedCount;
        }
    }

    const bool dyad = context.toneCount <= 2;

    if (sounding < (dyad ? kMinSoundingDyad : kMinSounding))
        return;

    if (pitchClassOf (lowest, frets[static_cast<size_t> (lowest)]) != context.bass)
        return;

    double penalty = 0.0;
    const uint32_t missing = context.tones & ~sounded;

    if (missing != 0)
    {
        // Chords of four or more tones may drop the perfect fifth at a cost: G7 may omit D. In
        // m7b5 the fifth is diminished, so this exception never applies and every tone must sound.
        if (context.toneCount >= 4 && missing == (1u << context.fifth))
            penalty = kMissingFifth;
        else
            return;
    }

    int innerMuted = 0;
    for (int s = lowest + 1; s < highest; ++s)
        if (frets[static_cast<size_t> (s)] < 0)
            ++innerMuted;

    if (innerMuted > kMaxInnerMuted)
        return;

    if (dyad)
    {
        if (innerMuted > 0 || sounding > kMaxSoundingDyad)
            return;
    }
    else
    {
        // Charges each silent string above the highest sounding one. Two-tone chords are exempt,
        // as they may use four strings at most.
        penalty += kPerSilentTop * (kNumStrings - 1 - highest);
    }

    int nAtMin = 0, firstAtMin = -1;
    for (int s = 0; s < kNumStrings; ++s)
    {
        // Without the count test, an all-open grip would match its minimum of 0 and pass for a
        // barre.
        if (frettedCount > 0 && frets[static_cast<size_t> (s)] == minFret)
        {
            if (firstAtMin < 0)
                firstAtMin = s;
            ++nAtMin;
        }
    }

    bool barre = false;
    if (nAtMin >= 2)
    {
        barre = true;
        // Any open or muted string above the first barred one lies below minFret and rules the
        // barre out: x02220 needs three separate fingers.
        for (int s = firstAtMin; s < kNumStrings; ++s)
            if (frets[static_cast<size_t> (s)] < minFret)
                barre = false;
    }

    // A barre counts as one finger: 133211 has six fretted strings, three of them at fret 1, so 6
    // - 3 + 1 = 4.
    const int fingers = barre ? frettedCount - nAtMin + 1 : frettedCount;

    if (fingers > kMaxFingers)
        return;

    const int position = minFret;
    const int span = maxFret - minFret;

    // The order of the additions is part of the result: near-ties between
    // fingerings are decided by it, so keep it as it is.
    const double a = kPerSounding * sounding + kPerPosition * (std::max (position, 1) - 1);
    double b = kPerSpan * span + a;
    b = b - (kPerInnerMuted * innerMuted + penalty);
    // A span of 3 frets costs 0.9 through the per-fret weight and another 1.0 here.
    if (span >= kWideSpanFrets)
        b = b + kWideSpan;

    const double openTerm = position < kHighPosition ? kPerOpenLow * openCount : kPerOpenHigh * openCount;
    // For x32010, five sounding strings give 6.0, a span of 2 takes 0.6 and two open strings add
    // 0.8, making 6.2.
    double score = openTerm + b;

    if (barre)
        score = score - (position == 1 ? kBarreAtNut : kBarreElsewhere);

    if (fingers == kMaxFingers)
        score = score + kFourFingers;

    // The strict comparison keeps the earlier of two equal fingerings, so the search order decides
    // ties.
    if (score > context.bestScore)
    {
        context.bestScore = score;
        context.best.frets = frets;
        context.best.barreFret = barre ? minFret : 0;
        context.best.barreString = barre ? firstAtMin : -1;
    }
}

Shape shapeFor (int chord, int bass, int capo) noexcept
{
    if (! chord::isValid (chord))
        return {};

    const auto wrap = [] (int pc) { return ((pc % 12) + 12) % 12; };

    Shape shape;
    // The capo raises what is fingered, so the shape lies that far below the sounding chord: D
    // with capo 2 is fingered as C.
    shape.chord = chord::index (wrap (chord::root (chord) - capo), chord::quality (chord));
    shape.bass = bass >= 0 ? wrap (bass - capo) : -1;
    // Bass plus 1 runs from 0 to 12 and stays below 16, so no two pairs of chord and bass share a
    // key.
    shape.key = shape.chord * 16 + shape.bass + 1;
    return shape;
}

Grip Cache::lookup (const Shape& shape)
{
    if (! chord::isValid (shape.chord))
        return {};

    if (const auto it = grips.find (shape.key); it != grips.end())
        return it->second;

    ++searchCount;
    const Grip result = Finder::find (shape.chord, shape.bass);
    // A search that found nothing is stored too, so it is not repeated.
    grips.emplace (shape.key, result);
    return result;
}

} // namespace grip
