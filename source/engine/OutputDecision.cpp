#include "engine/OutputDecision.h"

#include "engine/Outputs.h"
#include "theory/Chords.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace chord
{
namespace
{
constexpr int kChordDebounce = 5;
constexpr int kBassDebounce = 10;
// Leaves no-chord before the debounce has run out. On recorded strums the filter is often 0.95
// sure of the parallel major of a minor chord, or of a maj7, in the first frames after the
// attack; at 0.99 (first 0.95) the wrong first chord falls from 25.6 to 19.5 % of the strums and
// the median first chord moves from 36 to 66 ms after the strum (43 ms before this fit). Once a
// young sound's added notes need more evidence (chord scores) the first chord comes sooner, and
// 0.997 spends that time on certainty: 10.1 -> 7.3 % wrong first chords (guitar 1 13.5 -> 10.1,
// guitar 2 6.7 -> 4.6 %), median 56 -> 70 ms; rendered live unchanged within 0.0005.
constexpr float kSureConfidence = 0.997f;
// Frames after an attack after which a strum counts as complete even if its difference energy
// still rises (about 280 ms, longer than any strum).
constexpr int kLongestStrumFrames = 12;

// The output follows the strum. A chord change is taken only in the frames after an attack
// (460 ms), and there not before the window is three quarters of the way to holding the new
// sound at its centre (6 frames with the long window, 3 with the short one): before that the
// window mixes the old chord with the new strum and names chords that neither is (G then Em
// shown as G/B). Between strums the shown chord holds: its bass does not follow the decaying
// sound, an extension added or dropped needs the frames' own evidence 20 times in a row, another
// chord 5 times (a change without a heard attack: a legato change, an organ, a strum too soft to
// be detected).
// Measured on progressions of recorded strums (40 tracks per guitar, live, the old rule first),
// guitar 1 / 2 / 3: change latency median 139 / 140 / 155 -> 122 / 117 / 140 ms, wrong chords a
// minute 7.7 / 6.3 / 7.5 -> 5.0 / 2.9 / 3.9, chords shown per chord played 1.75 / 1.66 / 1.56 ->
// 1.20 / 1.10 / 1.15, live majmin 0.858 / 0.869 / 0.860 -> 0.859 / 0.882 / 0.868; rendered live
// majmin 0.8910 -> 0.8986, sevenths 0.812 -> 0.818, segmentation 0.764 -> 0.836 (dev-grid
// 0.8928 -> 0.8927, 0.811 -> 0.815, 0.804 -> 0.855).
// Alternatives, measured while the young sound's extra demand (ChordScores.cpp) followed every
// attack: no settling wait gave 7.2 / 3.7 / 5.2 wrong chords a minute at 91 / 90 / 97 ms, half a
// span 6.4 / 3.8 / 5.2, a whole span 4.6 / 1.9 / 3.6 at 111 / 97 / 125 ms. 16 strum frames
// (370 ms) showed more seventh chords as their triads (rendered sevenths 0.726 against 0.741 at 20,
// 0.771 at 24), 24 frames more chords per chord played (1.27 / 1.19 / 1.18 against 1.21 / 1.13 /
// 1.12 at 20). The same count of frames serves the short window: by spans it would be half as
// long there, and rendered majmin fell to 0.8592 instead of 0.8735 on dev-grid. Extensions
// between strums never changed: rendered majmin 0.8990 / 0.8985 but sevenths 0.741 / 0.781;
// after 10 frames more wrong chords on guitars 2 and 3. That demand after every attack (not only
// out of no chord) brought the latency to 105 / 96 / 117 ms and majmin to 0.878 / 0.896 / 0.882,
// but a seventh chord strummed again and again was then never shown: each strum's young frames
// name its triad and break the seventh's run.
constexpr int kStrumFrames = 20;
constexpr float kStrumSettledSpans = 0.75f;
constexpr int kRefinementAgreements = 20;
// A strum's major or minor chord is taken only once its third outweighs the other third in the
// frame by this much. Before the string with the third has sounded (the top string of Dm, the B
// string's C of Am) the root's partials and the spread of the window make a weak third of either
// kind, and the filter names the major or the minor by chance: Dm shown as D for 0.2 s, then Dm.
// Measured (live, default settings, guitars 1 / 2 / 3): wrong first chord at the strum 11.0 /
// 7.9 / 13.3 -> 9.7 / 7.5 / 12.5 %, median first chord 70 ms; progressions wrong chords a minute
// 5.7 / 2.6 / 2.2 -> 5.0 / 2.6 / 1.9, latency median 136 -> 134 ms; rendered live majmin 0.8970 ->
// 0.8997 (dev-grid 0.8986 -> 0.8973, five other seeds within 0.0007). At 2 and 3 the first chord
// comes later (72 and 73 ms), at 3 the changes too (140 ms).
constexpr float kThirdMargin = 1.5f;
// Nor, through the short window's first frames, while its third is only the 5th or 10th partial
// of a lower note (NoteDecomposition.cpp): in a strum into a ringing chord the root's strings
// sound before the string with the third, and the A string's C#5 read Am as A until the B
// string's C came in (out of silence the chord scores drop that partial already). Up to the
// first frame a strum's chord may be taken (7 frames, 160 ms): measured (live, progressions of
// recorded strums, guitars 1 / 2 / 3) wrong chords a minute 2.9 / 1.3 / 2.7 -> 2.6 / 1.3 / 2.5
// (all 2.4 -> 2.2), chords shown per chord played 1.07 -> 1.06, live majmin 0.917 -> 0.918,
// latency unchanged; single strums unchanged; rendered live majmin within -0.0014 to +0.0006
// (lower on six of eight sets, by 0.0003 at the median), sevenths within -0.0005 to +0.0019.
// Up to 8 frames: 2.0 wrong chords a minute but p90 187 -> 197 ms and guitar 1's majmin 0.893
// -> 0.890; through the whole short window: 2.1, at 51 / 203 ms (major chords whose third
// string comes late waited for it).
constexpr int kPartialThirdFrames = 7;
// Once the window is half new sound (a span after the attack) the filter's certainty of a
// strum's chord counts from 0.97 (first 0.997, as when leaving no-chord): the frames name the new
// chord about 6 frames after the attack and the filter follows at 8, but reached 0.997 only at
// 11 and the chord was shown at 12. Measured on progressions of recorded strums, guitars 1 / 2 / 3:
// change latency median 143 / 113 / 141 -> 106 / 94 / 119 ms, wrong chords a minute 5.4 / 1.7 /
// 2.2 -> 4.8 / 1.7 / 2.5, chords per chord played 1.11 -> 1.14, live majmin 0.863 -> 0.877;
// rendered live majmin 0.8997 -> 0.9077 (dev-grid 0.8973 -> 0.9048). From the settled frame on
// (no wait for the half window) 107 ms but 1.16 chords per chord; 0.95 from the half window 104
// ms, 3.4 wrong a minute (3.1 at 0.97); 0.99: 123 ms.
constexpr float kStrumSureConfidence = 0.97f;
// A chord the filter has held for kRefinementAgreements frames out of no chord is shown when it is
// more probable than not, even if the frames' own best candidate is another (the frames' B
// against the filter's Bm of four strums of guitar 2, which showed nothing for their 1.5 to 1.9
// s). Measured (live): strums exact 0.976 -> 0.982 (guitar 2 0.967 -> 0.983), wrong first chord
// 5.6 -> 5.0 %, progressions unchanged; rendered live within 0.0003 but for one held-out set
// (seed 404 majmin 0.8997 -> 0.8980: a distorted A5 shown as Am where nothing was shown).
constexpr float kLastingConfidence = 0.5f;
// Through the short window after an attack that does not outweigh what rang before (Onsets.h),
// a new chord is taken only when this share of the frame's chroma lies outside the shown chord:
// a note picked into a ringing chord leaves a note or two of the pattern in the window, which the
// filter may read as a chord of their own (C as Em or C5 in a C arpeggio), while a chord change
// brings notes of its own. Measured with the short window after every attack (Engine.cpp):
// without this rule the rendered arpeggios' live majmin 0.8528, dev 0.9177; at 0.2 0.8569 and
// 0.9206, at 0.3 0.8553 and 0.9214, at 0.4 0.8541 and 0.9191; the recorded progressions' live
// majmin 0.913 / 0.912 / 0.911 (guitar 1 0.890 / 0.888 / 0.887, the others alike). No fall to no
// chord through the short window: between the chugs of a muted riff it falls below the gate,
// where the long window still holds the chord (one held-out riff 0.906 -> 0.813 with the fall).
constexpr float kNewNotesShare = 0.2f;
// With the short window after every attack, a strum's first 15 frames give no bass, and in a
// chord strummed on and on the bass would never come: a slash bass is taken after the short
// window, until this many frames after the attack, once kBassDebounce frames have named it and
// when the strum before it carried the same (a played C/E; not an open string struck once
// under the grip, or a low string fading first). Measured against no bass after the short
// window: rendered live majmin_inv higher on six of eight sets (dev 0.8928 -> 0.8942, dev-77
// 0.8840 -> 0.8877; one -0.0015, one equal), seg lower on seven (by 0.004 to 0.008); the
// recorded progressions' chords per chord 1.07 either way. With any bass the long window names
// there for ten frames: 1.23 chords per chord.
constexpr int kStrumBassFrames = 30;
// Out of no chord a frame counts only when its notes explain this share of the sound. Noise in a
// room, a hiss or a fan has no notes, but the sparse fit still reads its random peaks as a few,
// and the long window's overlapping frames name the same chord for a while: pink, white and
// brown noise of -50 to -20 dBFS showed a chord in 9 of 72 ten-second files (up to 1.2 s), none
// at 0.5 (3 at 0.45). Strummed chords explain about 0.7, noise 0.3 to 0.45; the noisiest first
// frames of a strum (pick and fret noise) no longer name a wrong first chord: wrong first chord
// at the strum, guitars 1 / 2 / 3, 9.7 / 7.5 / 12.1 -> 9.3 / 7.1 / 10.8 %, median first chord
// 70 ms (guitars 2 and 3 73 ms); progressions and rendered live unchanged but for the first
// chord after silence a frame later here and there (held-out dev-grid seeds live majmin at most
// -0.0004). At 0.55 the first chord comes at 73 ms, at 0.6 at 93 ms.
constexpr float kTonalShare = 0.5f;
// Between strums a minor chord does not turn into the major chord on its root once the sound
// has fallen this far below the strum's loudest frame: the root's 5th partial lands on the major
// third and outlives the high string that carries the minor third (the B string's C of Am), so a
// ringing Am turned A after a second or so, never the other way round. A major chord shown
// first for a minor one is still put right (the reverse change), and a sound that does not decay
// (an organ, a pad) is not held. Measured (live, guitars 1 / 2 / 3): single strums exact 0.975 /
// 0.967 / 0.979 -> 0.979 / 0.967 / 0.979; progressions unchanged; rendered live dev unchanged,
// dev-grid majmin 0.9048 -> 0.9068, held-out dev-grid seeds 101 and 303 +0.004 and +0.011, 505
// -0.0008, the others unchanged. At 3 dB guitar 3 loses a strum whose major was put right late;
// at 9 dB no strum gains. The offline decoder weighs a strum's frames less from the same 7 dB.
constexpr float kDecayedDb = 7.0f;

// A strum's chord is sure when the filter is sure of its family: the chords on its root with its
// third and fifth (G, G7, Gmaj7, G6, Gadd9). In the frames after a change the long window still
// holds some of the old chord, whose notes the filter reads as the new chord's extensions (the
// F# of a D under a new G: Gmaj7), so it was sure of the triad the strum plays long before it was
// sure which extension, and the new chord waited for that. A chord of the family whose added
// notes are all the old chord's is not shown for the change (the leftover D's F# names no Gmaj7:
// G is shown); it follows with the debounce of another chord once the window has left the old
// chord (two spans after the attack), so a seventh that is played (Dm7 G7: the F) is shown
// within a quarter second of the strum. Measured (live, default settings, progressions of
// recorded strums, guitars 1 / 2 / 3): change latency median 105 / 89 / 115 -> 90 / 74 / 95 ms,
// p90 283 -> 275 ms, wrong chords a minute 4.8 / 1.7 / 2.5 -> 4.8 / 1.7 / 2.7, chords shown per
// chord played 1.14 -> 1.15, live majmin 0.852 / 0.881 / 0.900 -> 0.867 / 0.886 / 0.908; single
// strums (out of no chord the family counts too) guitar 1 exact 0.979 -> 0.983, wrong first chord
// 9.3 -> 8.9 %, the others unchanged. Rendered live majmin 0.9081 -> 0.9120, sevenths 0.8222 ->
// 0.8251, seg 0.8475 -> 0.8568 (dev-grid 0.9068 -> 0.9146, 0.8228 -> 0.8290, 0.8622 -> 0.8640);
// on six held-out rendered sets majmin +0.004 to +0.009, seg higher on five (one -0.002).
// "Schnell": 136 -> 127 ms (on screen 229 -> 220), 4.3 -> 4.7 wrong chords a minute, 1.24 -> 1.29
// chords per chord played (its frames overlap less, so the family is sure sooner). The family alone,
// with extensions shown as the filter has them: 1.17 chords per chord played and lower held-out
// tetrads; held back until the next 20 agreeing frames as any refinement: rendered sevenths
// 0.8172 / 0.8165; the triad whenever the exact chord is not yet sure: rendered dev seg 0.8431.
// A sure threshold of 0.95 for the family: 85 ms but 3.6 wrong chords a minute; 0.99: 97 ms.

/** For each quality, the triad quality (major, minor, diminished, augmented) it extends, or -1
    for qualities without one (power chord, single note, suspensions). */
constexpr std::array<int, kNumQualities> kTriadOfQuality = [] {
    constexpr uint32_t thirdAndFifth = 0x1D8; // minor and major third; diminished, perfect and augmented fifth
    std::array<int, kNumQualities> triads {};

    for (int q = 0; q < kNumQualities; ++q)
    {
        triads[(size_t) q] = -1;
        const uint32_t core = (kQualities[(size_t) q].intervals & thirdAndFifth) | 1u;

        if (countPitchClasses (core) != 3)
            continue; // no third or no fifth: a power chord, a single note, a suspension

        for (int t = 0; t < kNumQualities; ++t)
            if (kQualities[(size_t) t].intervals == core)
                triads[(size_t) q] = t;
    }

    return triads;
}();

/** The filter's probability of the chord's family (the chord alone when it has no triad). */
float familyConfidence (const Analyzer& a, int chord) noexcept
{
    if (! isValid (chord) || kTriadOfQuality[(size_t) quality (chord)] < 0)
        return a.posterior[chord];

    const int triad = kTriadOfQuality[(size_t) quality (chord)];
    float sum = 0.0f;

    for (int q = 0; q < kNumQualities; ++q)
        if (kTriadOfQuality[(size_t) q] == triad)
            sum += a.posterior[index (root (chord), q)];

    return sum;
}

/** The most probable chord of the candidate's family whose added notes are not all the shown
    chord's; the candidate itself when it has no family or nothing was shown. */
int withoutLeftovers (const Analyzer& a, int candidate, int shown) noexcept
{
    if (! isValid (candidate) || ! isValid (shown) || kTriadOfQuality[(size_t) quality (candidate)] < 0)
        return candidate;

    const int triadQuality = kTriadOfQuality[(size_t) quality (candidate)];
    const uint32_t triad = pitchClassSet (index (root (candidate), triadQuality));
    const uint32_t old = pitchClassSet (shown);
    int best = -1;

    for (int q = 0; q < kNumQualities; ++q)
    {
        const int c = index (root (candidate), q);

        if (kTriadOfQuality[(size_t) q] != triadQuality || a.likelihood[c] <= 0.0f)
            continue; // another family, or outside the vocabulary (or without any chance)

        const uint32_t added = pitchClassSet (c) & ~triad;

        if (added != 0 && (added & ~old) == 0)
            continue;

        if (best < 0 || a.posterior[c] > a.posterior[best])
            best = c;
    }

    return best >= 0 ? best : candidate;
}

/** A chord on the same root that adds notes to the shown one or leaves some out (C -> Cmaj7,
    G -> G5). Not for a shown single note or power chord, which the rest of a strum may still
    complete. */
bool refines (int shown, int candidate) noexcept
{
    if (root (shown) != root (candidate))
        return false;

    const uint32_t a = pitchClassSet (shown);
    const uint32_t b = pitchClassSet (candidate);
    return countPitchClasses (a) >= 3 && ((a & b) == a || (a & b) == b);
}

/** The share of the (normalised) chroma on pitch classes the chord does not hold. */
float shareOutside (const float* chroma, int chord) noexcept
{
    const uint32_t notes = pitchClassSet (chord);
    float outside = 0.0f;

    for (int p = 0; p < 12; ++p)
        if (((notes >> p) & 1u) == 0)
            outside += chroma[p];

    return outside;
}

/** Bit flags of a chord's thirds: 1 the minor third, 2 the major third. */
int thirds (int chord) noexcept
{
    const uint32_t intervals = kQualities[(size_t) quality (chord)].intervals;
    return (int) ((intervals >> 3) & 1u) | (int) (((intervals >> 4) & 1u) << 1);
}

/** A minor chord (one minor third, no major) followed by a major chord on its root. */
bool minorToMajor (int shown, int candidate) noexcept
{
    return isValid (shown) && isValid (candidate) && root (shown) == root (candidate) && thirds (shown) == 1
           && thirds (candidate) == 2;
}

/** The pitch class of a major or minor chord's third; -1 for no chord and for chords with no
    third or both. */
int thirdOf (int chord) noexcept
{
    if (! isValid (chord))
        return -1;

    const int kinds = thirds (chord);
    return kinds == 1 || kinds == 2 ? (root (chord) + (kinds == 1 ? 3 : 4)) % 12 : -1;
}

/** Whether the frame's chroma holds the chord's third kThirdMargin times as strongly as the
    other third; true for chords with no third or both. */
bool thirdHeard (const float* chroma, int chord) noexcept
{
    const int third = thirdOf (chord);

    if (third < 0)
        return true;

    const int other = thirds (chord) == 1 ? (third + 1) % 12 : (third + 11) % 12;
    return chroma[third] >= kThirdMargin * chroma[other];
}

/** Through the short window's first kPartialThirdFrames after an attack: the chord is major or
    minor and its third sounds only as the 5th or 10th partial of a lower note. */
bool thirdOnlyAPartial (const Engine& e, int chord) noexcept
{
    const int third = thirdOf (chord);
    return e.strumWindow && e.framesSinceOnset < kPartialThirdFrames && third >= 0
           && ((e.analyzer.partialOnlyClasses >> third) & 1u) != 0;
}
} // namespace

void resetOutputDecision (Engine& e) noexcept
{
    e.currentChord = kNoChord;
    e.currentBass = -1;
    e.lastChord = kNoChord;
    e.lastBass = -1;
    e.heldBackChord = kNoChord;
    e.strumBass = -2;
    e.previousStrumBass = -2;
    e.segmentPending = true;
}

void decideOutput (Engine& e, juce::MidiBuffer& midi, int samplePosition) noexcept
{
    int s = e.liveFrame.chordState;
    const int bass = e.liveFrame.bassPitchClass;
    const auto slashBass = [&e, bass] (int chord) noexcept {
        return e.analyzer.settings.showsSlashChords() && isValid (chord) && quality (chord) != kSingleNoteQuality && bass >= 0
                       && bass != root (chord) && isChordTone (chord, bass)
                   ? bass
                   : -1;
    };
    int f = slashBass (s);

    // The frame's own evidence names the same chord as the smoothed state (out of no chord, with
    // notes that explain the sound).
    const bool frameAgrees = e.liveFrame.candidates[0].index == s
                             && (e.currentChord != kNoChord || e.analyzer.explainedShare >= kTonalShare);

    // Until the window lies wholly after the attack (one span) its lowest notes are the least
    // sure part of it: the old chord's bass, the strings still coming in, and an octave below a
    // string that an upper string's partials imply (the E2 under C3 E3 E4 of an open C: C/E
    // first, C a quarter second later). A chord taken then is shown over its root; its own
    // bass, if it has another, follows like any new bass. The bass still names the candidate,
    // so a bass that keeps moving restarts the count as before (without that, the steadier
    // count let five strums show a wrong first chord). Measured with the lowest note's vote at
    // 0.2 (ChordScores.cpp), progressions of recorded strums, guitars 1 / 2 / 3: wrong chords a
    // minute 6.4 / 2.6 / 2.5 -> 5.7 / 2.6 / 2.2, chords per chord played 1.12 -> 1.11 (Schnell
    // 4.7 -> 4.4 a minute); latency, majmin and the strums' first chords unchanged; rendered live
    // seg 0.8376 -> 0.8441 (dev-grid 0.8597 -> 0.8647), majmin unchanged.
    // Nor is the short window's, through which a strong strum's first frames are read with the
    // long-window setting (Engine.cpp): it parts the low semitones coarsely (the open C's C3 read
    // as E2: C/E), and its basses came and went. Measured on the recorded progressions: with its
    // basses, 1.22 chords shown per chord played against 1.14; with the bass of the frame that
    // took the chord only, 1.15, and the open C was sent as C/E. A played slash chord shows its
    // bass with the next strum the long window reads; letting the long window's bass follow in
    // the frames after the short ones (10 agreements) brought 1.28 chords per chord, most of them
    // open strings below the grip (D/A, Em/B) and low strings that fade first (G/B), 1.19 with
    // the third alone.
    const bool bassHeard = e.framesSinceOnset >= e.analyzer.attackSpan() && ! e.strumWindow;

    if (e.framesSinceOnset == 0)
    {
        e.previousStrumBass = e.strumBass;
        e.strumBass = -2;
    }
    else if (bassHeard && s == e.currentChord && e.framesSinceOnset < kStrumBassFrames)
    {
        e.strumBass = f;
    }

    if (s == e.currentChord && (f == e.currentBass || ! bassHeard))
    {
        e.pendingCount = 0;
        e.pendingAgreements = 0;
    }
    else
    {
        if (s == e.pendingChord && f == e.pendingBass)
        {
            ++e.pendingCount;
            e.pendingAgreements = frameAgrees ? e.pendingAgreements + 1 : 0;
        }
        else
        {
            e.pendingChord = s;
            e.pendingBass = f;
            e.pendingCount = 1;
            e.pendingAgreements = frameAgrees ? 1 : 0;
        }

        const int span = e.analyzer.attackSpan();
        const int longSpan = Analyzer::kLongFrame / Analyzer::kHop / 2;
        const int debounce = (kChordDebounce * span + longSpan - 1) / longSpan;
        const bool named = e.pendingAgreements >= debounce;
        const bool strumComplete = e.framesSinceStrumPeak >= 1 || e.framesSinceOnset >= kLongestStrumFrames;
        const bool thirdClear = e.framesSinceOnset >= kStrumFrames
                                || (thirdHeard (e.liveFrame.chroma, s) && ! thirdOnlyAPartial (e, s));
        const bool strumReady = strumComplete && thirdClear;
        // A single note only once the window holds nothing but the sound after the attack and the
        // frames have named it that many times: a strum starts with its lowest string, and the
        // others come in or are resolved later.
        const bool singleNoteReady = named && e.framesSinceOnset >= 2 * span + debounce - 1;
        bool accepted = false;
        int heldBack = kNoChord;

        if (e.currentChord == kNoChord)
        {
            // Leaving no-chord is debounced too: the first frames of a strum hold only a short
            // stretch of it, and the filter, free to switch right after an attack, follows
            // whatever they suggest (C as Cmaj7, Am as A) with high confidence.
            // - A chord is taken once the frames' own evidence has named it several times in a
            //   row: five frames with the long window, proportionally fewer with the short one,
            //   whose frames overlap less and each bring more new evidence.
            // - Or at once when the filter is sure of it and the frame agrees, but not in the
            //   first eighth of a window after the attack: there the low semitones are not
            //   parted at all, and the filter can be sure of a chord the strum does not hold.
            // - Neither while the strum is still adding strings (its difference energy still
            //   tops its peak since the attack) or, within the strum's frames, its third is not
            //   clearly heard: in a slow downstroke the string with the minor third comes last,
            //   and until then the root's partial makes the chord major. Once the strum is
            //   complete a fast strum is decided at once. On recorded strums the wrong first
            //   chord fell from 17.0 to 15.7 % (guitar 2 11.7 -> 9.2 %) and the median first
            //   chord moved from 70 to 73 ms (guitar 1 89 -> 83 ms); waiting the quarter window
            //   instead gives 15.3 % at 79 ms.
            // - Or once the filter has held one chord, more probable than not, for twenty frames
            //   of a tonal sound, whatever the frames name: a strummed Bm whose frames each named B
            //   while the filter, weighing them all, stayed on Bm (0.89) was never shown at all.
            // - A single note only once the frames have named it that many times after the
            //   window holds nothing but the sound after the attack (singleNoteReady).
            if (quality (s) == kSingleNoteQuality)
                accepted = singleNoteReady;
            else
                accepted = (strumReady
                            && (named
                                || (frameAgrees && familyConfidence (e.analyzer, s) >= kSureConfidence
                                    && e.framesSinceOnset >= std::max (1, span / 4))))
                           || (e.pendingCount >= kRefinementAgreements && e.analyzer.explainedShare >= kTonalShare
                               && familyConfidence (e.analyzer, s) >= kLastingConfidence);
        }
        else if (s == kNoChord)
        {
            accepted = e.pendingCount >= kChordDebounce;
        }
        else if (e.framesSinceOnset < kStrumFrames)
        {
            // A strum's chord, once the strum is complete and the window holds enough of it:
            // named by the frames, or the filter sure of it; a new bass alone needs ten frames.
            const auto settledFrames = (int) std::ceil (kStrumSettledSpans * (float) span);
            const bool settled = strumReady && e.strumAge >= settledFrames; // a later attack of the strum does not restart it
            const float sure = e.framesSinceOnset >= span ? kStrumSureConfidence : kSureConfidence;

            if (s == e.currentChord)
            {
                accepted = settled && e.pendingAgreements >= kBassDebounce;
            }
            else if (refines (e.currentChord, s))
            {
                const bool heldBackFollows = s == e.heldBackChord && e.framesSinceOnset >= 2 * span;
                accepted = e.pendingAgreements >= (heldBackFollows ? kChordDebounce : kRefinementAgreements);
            }
            else
            {
                // A single note is a strum's first string here too, as out of no chord: the G
                // string of a G strum after an Am was shown as the note G for half a second.
                // Measured (live, progressions of recorded strums): wrong chords a minute 2.8 ->
                // 2.4 (guitar 1 3.8 -> 2.9, guitars 2 and 3 unchanged), chords shown per chord
                // played 1.08 -> 1.07, latency and majmin unchanged; rendered live majmin higher
                // on six of eight sets (dev 0.9213 -> 0.9231, arpeggios 0.8571 -> 0.8612), equal
                // on two; single strums and "Schnell" unchanged.
                accepted = settled && (named || (frameAgrees && familyConfidence (e.analyzer, s) >= sure))
                           && (quality (s) != kSingleNoteQuality || singleNoteReady);
                const int shown = accepted ? withoutLeftovers (e.analyzer, s, e.currentChord) : s;

                if (shown != s)
                {
                    heldBack = s;
                    s = shown;
                    f = slashBass (s);
                }
            }
        }
        else if (s == e.currentChord && e.analyzer.strumWindowFrames() > 0)
        {
            // A new bass alone once the long window reads the strum by itself, when the strum
            // before it carried the same.
            accepted = e.framesSinceOnset < kStrumBassFrames && e.pendingAgreements >= kBassDebounce && f == e.previousStrumBass;
        }
        else if (s != e.currentChord)
        {
            const int needed = refines (e.currentChord, s) && s != e.heldBackChord ? kRefinementAgreements : kChordDebounce;
            const bool decayed = e.liveFrame.levelDb < e.strumLevelDb - kDecayedDb;
            accepted = e.pendingAgreements >= needed && ! (decayed && minorToMajor (e.currentChord, s));
        }

        // Through the short window after an attack: no fall to no chord, and after an attack
        // that does not outweigh what rang, no chord without notes of its own (kNewNotesShare).
        if (accepted && e.strumWindow)
            accepted = isValid (s)
                       && (e.strumOutweighs || ! isValid (e.currentChord)
                           || shareOutside (e.liveFrame.chroma, e.currentChord) >= kNewNotesShare);

        if (accepted)
        {
            if (! bassHeard)
                f = -1;

            if (heldBack != kNoChord)
                e.heldBackChord = heldBack;
            else if (s == e.heldBackChord || ! isValid (s) || ! isValid (e.heldBackChord) || root (s) != root (e.heldBackChord))
                e.heldBackChord = kNoChord;

            sendChordChange (e, midi, s, f, e.analyzer.settings.midiMode, samplePosition);
            e.currentChord = s;
            e.currentBass = f;
            e.segmentPending = true;
        }
    }

    if (e.currentChord < kNoChord)
    {
        e.lastChord = e.currentChord;
        e.lastBass = e.currentBass;
    }

    publish (e);
}

} // namespace chord
