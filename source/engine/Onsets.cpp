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
// An attack this soon after the one before it (the short window's 15 frames) continues that
// strum for the decision's wait: of the recorded progressions' 360 chord changes, 42 had a second
// attack within 0.45 s (the strum's later strings), and each restarted the wait for a chord the
// frames had already named. Measured (live, guitars 1 / 2 / 3): change latency p90 214 -> 204 ms
// (guitar 2 207 -> 202 ms), live majmin 0.913 -> 0.914, wrong chords a minute unchanged, chords
// per chord played 1.07 -> 1.08 (guitar 1 1.12 -> 1.13); "Schnell" p90 278 -> 276 ms; rendered
// live majmin within 0.0007 (five sets up, three down by at most 0.0004).
constexpr int kSameStrumFrames = Analyzer::kStrumWindowFrames;
// A strum outweighs what rang before when its first two hops are 5 dB (a power ratio of
// sqrt 10) above the long window before them. Recorded strums into a ringing chord rise by 9 dB
// at the median; a note of a rendered arpeggio by 2 dB, a rendered strum of the same chord
// again by 4 dB. At 1 to 4 dB the rendered arpeggios' live majmin fell 0.002 to 0.001, at 7 dB
// the progressions' changes came later (68 against 59 ms).
constexpr int kStrumHops = 2;
constexpr double kStrumOutweighsPower = 3.1622776601683795;
constexpr double kSilentRatio = 1.0e30;
// A jump in level (the newest two hops against the long window before them) is an attack for
// the live display, whatever the clicks did. First at 8 dB: Of the 360 chord changes of the recorded
// progressions 25 had no attack heard (the first difference rose 3 to 6 dB), and single strums
// that swelled in under the gate were taken without their attack's rules (Am as A). Measured
// (live): wrong first chord 7.4 -> 5.6 % (guitars 1 / 2 / 3: 8.0 / 6.7 / 7.5 -> 7.6 / 5.4 / 3.8
// %), median first chord 53 ms, exact 0.978 -> 0.976 (a strum each of guitars 2 and 3);
// progressions p90 238 -> 235 ms, live majmin 0.907 -> 0.908, wrong chords a minute unchanged;
// rendered live within 0.0001. At 6 dB the same first chords but exact 0.975, at 10 and 12 dB
// the first chord was wrong on 6.4 and 6.7 % of the strums. The whole-file decoder keeps the
// clicks alone: with the jump its progressions fell 0.962 -> 0.961.
// Now 4 dB. Since every attack opens the short window, a strum that is heard sooner is read
// sooner: at 8 dB 20 of 275 chord changes still had no attack heard, most of them a strum rising 4 to 7 dB
// into a chord that still rang. At 4 dB (live, guitars 1 / 2 / 3): change latency p90 198 / 202
// / 243 -> 190 / 177 / 221 ms (all 204 -> 187), live majmin 0.891 / 0.916 / 0.932 -> 0.893 /
// 0.920 / 0.937, seg 0.915 -> 0.919, wrong chords a minute and chords per chord unchanged;
// single strums' wrong first chord unchanged (4.9 %), exact 0.985 -> 0.983 (one strum of
// guitar 3 whose Fmaj7 now outlasts its F); rendered live majmin higher on six of eight sets
// (at most +0.0009, the others -0.0002 and -0.0001), seg within -0.0025 to +0.0014. Measured
// at 8, 6, 5, 4, 3 and 2 dB: each guitar's majmin and p90 improve down to 4 dB; below it
// guitar 3 shows more wrong chords (2.7 -> 3.0 a minute). Chosen on guitars 1 and 3 or on 2 and
// 3, 4 dB; on 1 and 2, 2 dB, which costs the guitar left out those wrong chords.
// "Schnell": change latency 126 / 276 -> 123 / 257 ms, wrong chords a minute 4.6 -> 4.4, chords
// per chord played 1.28 -> 1.31.
constexpr double kLevelJumpPower = 2.5118864315095801;
constexpr int kInitialFramesSinceOnset = 1000;
} // namespace

void resetOnsets (Engine& e) noexcept
{
    e.previousSample = 0.0f;
    e.diffEnergy = 0.0;
    e.diffCount = 0;
    std::fill (std::begin (e.attackHistory), std::end (e.attackHistory), kSilenceDb);
    e.framesSinceOnset = kInitialFramesSinceOnset;
    e.strumAge = kInitialFramesSinceOnset;
    e.holdoff = 0;
    e.strumPeakDb = kSilenceDb;
    e.framesSinceStrumPeak = kInitialFramesSinceOnset;
    e.strumLevelDb = kSilenceDb;
    e.strumOutweighs = false;
    e.strumWindow = false;
    e.hopEnergy = 0.0;
    std::fill (std::begin (e.hopEnergies), std::end (e.hopEnergies), 0.0);
    e.newestHop = 0;
    e.levelWasUp = false;
}

void detectAttack (Engine& e, bool aboveGate, float levelDb, int frameSize, double recentRatio) noexcept
{
    // The energy of the first difference against the quietest of the last three frames.
    const auto attackDb = (float) (10.0 * std::log10 (e.diffEnergy / std::max (e.diffCount, 1) + 1.0e-14));
    const float reference = std::min ({ e.attackHistory[0], e.attackHistory[1], e.attackHistory[2] });
    e.attackHistory[0] = e.attackHistory[1];
    e.attackHistory[1] = e.attackHistory[2];
    e.attackHistory[2] = attackDb;
    e.diffEnergy = 0.0;
    e.diffCount = 0;

    // Live, a sound whose level jumps is an attack too, though its clicks may not: a strum that
    // swells in under the gate (its clicks heard while below it, none left when it crosses),
    // or a soft strum into a ringing chord whose own high partials drown the pick's. Only the
    // frame where the jump is first heard above the gate: a louder strum within a span of the
    // last attack, or a slow strum's later strings, are still part of that one.
    const bool levelUp = aboveGate && recentRatio >= kLevelJumpPower;
    const bool levelJumps = ! e.analyzer.scoresForWholeFile && levelUp && ! e.levelWasUp;
    e.levelWasUp = levelUp;

    if (aboveGate && e.framesSinceOnset >= kMinFramesBetweenOnsets && (attackDb - reference > kAttackRiseDb || levelJumps)
        && attackDb > e.analyzer.settings.gateDb - kAttackBelowGateDb)
    {
        e.strumAge = e.framesSinceOnset < kSameStrumFrames ? std::min (e.strumAge + 1, kInitialFramesSinceOnset) : 0;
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
        e.strumAge = std::min (e.strumAge + 1, kInitialFramesSinceOnset);
    }
}

double recentPowerRatio (const Engine& e) noexcept
{
    constexpr int recent = kStrumHops;
    constexpr int before = Engine::kHopEnergies - kStrumHops;
    double since = 0.0;
    double earlier = 0.0;

    for (int k = 0; k < Engine::kHopEnergies; ++k)
    {
        const double energy = e.hopEnergies[(e.newestHop - k + Engine::kHopEnergies) % Engine::kHopEnergies];
        (k < recent ? since : earlier) += energy;
    }

    // Compared as mean squares; out of silence anything outweighs nothing.
    if (! (since > 0.0))
        return 0.0;

    return earlier > 0.0 ? (since / recent) / (earlier / before) : kSilentRatio;
}

bool strumOutweighsRinging (double recentRatio) noexcept
{
    return recentRatio >= kStrumOutweighsPower;
}

} // namespace chord
