#include "engine/OutputDecision.h"

#include "engine/Outputs.h"
#include "theory/Chords.h"

#include <algorithm>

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
} // namespace

void resetOutputDecision (Engine& e) noexcept
{
    e.currentChord = kNoChord;
    e.currentBass = -1;
    e.lastChord = kNoChord;
    e.lastBass = -1;
    e.segmentPending = true;
}

void decideOutput (Engine& e, juce::MidiBuffer& midi, int samplePosition) noexcept
{
    const int s = e.liveFrame.chordState;
    const int bass = e.liveFrame.bassPitchClass;
    int f = -1;

    if (e.analyzer.settings.showsSlashChords() && isValid (s) && quality (s) != kSingleNoteQuality && bass >= 0 && bass != root (s)
        && isChordTone (s, bass))
        f = bass;

    // The frame's own evidence names the same chord as the smoothed state.
    const bool frameAgrees = e.liveFrame.candidates[0].index == s;

    if (s == e.currentChord && f == e.currentBass)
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

        const int needed = s == e.currentChord ? kBassDebounce : kChordDebounce;
        bool accepted = e.pendingCount >= needed;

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
            //   tops its peak since the attack): in a slow downstroke the string with the minor
            //   third comes last, and until then the root's partial makes the chord major. Once
            //   the strum is complete a fast strum is decided at once. On recorded strums the
            //   wrong first chord fell from 17.0 to 15.7 % (guitar 2 11.7 -> 9.2 %) and the
            //   median first chord moved from 70 to 73 ms (guitar 1 89 -> 83 ms); waiting the
            //   quarter window instead gives 15.3 % at 79 ms.
            // - A single note only once the frames have named it that many times after the
            //   window holds nothing but the sound after the attack: a strum or a picked chord
            //   starts with its lowest string, and the others may come in or be resolved later.
            const int span = e.analyzer.attackSpan();
            const int longSpan = Analyzer::kLongFrame / Analyzer::kHop / 2;
            const int debounce = (kChordDebounce * span + longSpan - 1) / longSpan;
            const bool named = e.pendingAgreements >= debounce;
            const bool strumComplete = e.framesSinceStrumPeak >= 1 || e.framesSinceOnset >= kLongestStrumFrames;

            if (quality (s) == kSingleNoteQuality)
                accepted = named && e.framesSinceOnset >= 2 * span + debounce - 1;
            else
                accepted = strumComplete
                           && (named
                               || (frameAgrees && e.liveFrame.chordConfidence >= kSureConfidence
                                   && e.framesSinceOnset >= std::max (1, span / 4)));
        }

        if (accepted)
        {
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
