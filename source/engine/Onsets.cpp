#include "engine/Onsets.h"

#include <algorithm>
#include <cmath>

namespace chord
{
namespace
{
constexpr float kSilenceDb = -120.0f;
constexpr float kAttackRiseDb = 6.0f;
constexpr float kAttackBelowGateDb = 25.0f;
// A span (8 frames with the long window, 186 ms at 44.1 kHz): a rise sooner after an attack is
// the same strum (its later strings, a second contact of the pick) and no new attack. At 5 (first
// value) it restarted the strum's wait, so the new chord came later. Measured on progressions of
// recorded strums, guitars 1 / 2 / 3: change latency median 106 / 94 / 119 -> 105 / 89 / 115 ms,
// wrong chords a minute and chords per chord unchanged, live majmin 0.877 -> 0.878; wrong first
// chord 9.9 -> 9.8 %; rendered live majmin 0.9077 -> 0.9081, dev-grid unchanged. At 10 guitar 2's
// live strums lose one.
constexpr int kMinFramesBetweenOnsets = 8;
constexpr double kHoldoffFraction = 0.6;
// A strum outweighs what rang before when its first two hops are 5 dB (a power ratio of
// sqrt 10) above the long window before them. Recorded strums into a ringing chord rise by 9 dB
// at the median; a note of a rendered arpeggio by 2 dB, a rendered strum of the same chord
// again by 4 dB. At 1 to 4 dB the rendered arpeggios' live majmin fell 0.002 to 0.001, at 7 dB
// the progressions' changes came later (68 against 59 ms).
constexpr int kStrumHops = 2;
constexpr double kStrumOutweighsPower = 3.1622776601683795;
constexpr int kInitialFramesSinceOnset = 1000;
} // namespace

void resetOnsets (Engine& e) noexcept
{
    e.previousSample = 0.0f;
    e.diffEnergy = 0.0;
    e.diffCount = 0;
    std::fill (std::begin (e.attackHistory), std::end (e.attackHistory), kSilenceDb);
    e.framesSinceOnset = kInitialFramesSinceOnset;
    e.holdoff = 0;
    e.strumPeakDb = kSilenceDb;
    e.framesSinceStrumPeak = kInitialFramesSinceOnset;
    e.strumLevelDb = kSilenceDb;
    e.strumOutweighs = false;
    e.strumWindow = false;
}

void detectAttack (Engine& e, bool aboveGate, float levelDb, int frameSize) noexcept
{
    // The energy of the first difference against the quietest of the last three frames.
    const auto attackDb = (float) (10.0 * std::log10 (e.diffEnergy / std::max (e.diffCount, 1) + 1.0e-14));
    const float reference = std::min ({ e.attackHistory[0], e.attackHistory[1], e.attackHistory[2] });
    e.attackHistory[0] = e.attackHistory[1];
    e.attackHistory[1] = e.attackHistory[2];
    e.attackHistory[2] = attackDb;
    e.diffEnergy = 0.0;
    e.diffCount = 0;

    if (aboveGate && e.framesSinceOnset >= kMinFramesBetweenOnsets && attackDb - reference > kAttackRiseDb
        && attackDb > e.analyzer.settings.gateDb - kAttackBelowGateDb)
    {
        e.framesSinceOnset = 0;
        e.strumPeakDb = attackDb;
        e.framesSinceStrumPeak = 0;
        e.holdoff = (int) std::ceil (frameSize / (double) Analyzer::kHop * kHoldoffFraction);
        e.strumLevelDb = levelDb;
    }
    else
    {
        // Each string of a strum adds its own click, so while strings are still coming in the
        // difference energy keeps topping its peak since the attack; once it stops, the strum
        // is complete.
        const bool strumGoesOn = e.framesSinceOnset < kInitialFramesSinceOnset && attackDb > e.strumPeakDb;
        e.framesSinceStrumPeak = strumGoesOn ? 0 : std::min (e.framesSinceStrumPeak + 1, kInitialFramesSinceOnset);
        e.strumPeakDb = std::max (e.strumPeakDb, attackDb);
        e.strumLevelDb = std::max (e.strumLevelDb, levelDb);
        ++e.framesSinceOnset;
    }
}

bool strumOutweighsRinging (const Analyzer& a) noexcept
{
    if (a.ring.empty())
        return false;

    const float* ring = a.ring.data();
    const int newest = (a.ringWrite - 1) & Analyzer::kRingMask;
    constexpr int recent = kStrumHops * Analyzer::kHop;
    double since = 0.0;
    double before = 0.0;

    for (int i = 0; i < recent; ++i)
        since += (double) ring[(newest - i) & Analyzer::kRingMask] * ring[(newest - i) & Analyzer::kRingMask];

    for (int i = recent; i < recent + Analyzer::kLongFrame; ++i)
        before += (double) ring[(newest - i) & Analyzer::kRingMask] * ring[(newest - i) & Analyzer::kRingMask];

    // Compared as mean squares; out of silence anything outweighs nothing.
    return since > 0.0 && since * Analyzer::kLongFrame >= kStrumOutweighsPower * before * recent;
}

} // namespace chord
