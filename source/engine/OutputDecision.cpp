#include "engine/OutputDecision.h"

#include "engine/Outputs.h"
#include "theory/Chords.h"

namespace chord
{
namespace
{
constexpr int kChordDebounce = 5;
constexpr int kBassDebounce = 10;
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

    if (s == e.currentChord && f == e.currentBass)
    {
        e.pendingCount = 0;
    }
    else
    {
        if (s == e.pendingChord && f == e.pendingBass)
        {
            ++e.pendingCount;
        }
        else
        {
            e.pendingChord = s;
            e.pendingBass = f;
            e.pendingCount = 1;
        }

        const int needed = s == e.currentChord ? kBassDebounce : kChordDebounce;

        if (e.currentChord == kNoChord || e.pendingCount >= needed)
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
