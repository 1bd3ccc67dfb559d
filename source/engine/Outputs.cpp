#include "engine/Outputs.h"

#include "engine/MidiNotes.h"
#include "theory/Chords.h"

#include <algorithm>

namespace chord
{
namespace
{
constexpr int kNumMidiNotes = Engine::kNumMidiNotes;
constexpr int kHistorySize = Engine::kHistorySize;

constexpr juce::uint8 kNoteOnStatus = 0x90;  // channel 1
constexpr juce::uint8 kNoteOffStatus = 0x80; // channel 1
constexpr juce::uint8 kVelocity = 96;

void addNoteOff (juce::MidiBuffer& midi, int note, int samplePosition) noexcept
{
    const juce::uint8 message[] { kNoteOffStatus, (juce::uint8) note, 0 };
    midi.addEvent (message, 3, samplePosition);
}

void addNoteOn (juce::MidiBuffer& midi, int note, int samplePosition) noexcept
{
    const juce::uint8 message[] { kNoteOnStatus, (juce::uint8) note, kVelocity };
    midi.addEvent (message, 3, samplePosition);
}
} // namespace

//==================================================================================================
// Preparation

void resetOutputs (Engine& e)
{
    // A re-preparation must not leave notes hanging in whatever the MIDI drives: the notes still
    // on are remembered (together with any not yet flushed from an earlier preparation) and
    // released at the start of the next block.
    for (int n = 0; n < kNumMidiNotes; ++n)
    {
        if (e.noteOn[n])
        {
            e.notesToRelease[n] = true;
            e.releasePending = true;
        }

        e.noteOn[n] = false;
    }

    e.segmentPending = true;
    e.liveFrame = AnalysisFrame {};

    const juce::SpinLock::ScopedLockType lock (e.snapshotLock);
    e.historyCount = 0;
    e.historyNewest = 0;
    e.publishedSnapshot = DisplaySnapshot {};
}

//==================================================================================================
// MIDI output

void flushPreparedNoteOffs (Engine& e, juce::MidiBuffer& midi) noexcept
{
    if (! e.releasePending)
        return;

    for (int n = 0; n < kNumMidiNotes; ++n)
    {
        if (e.notesToRelease[n])
        {
            addNoteOff (midi, n, 0);
            e.notesToRelease[n] = false;
        }
    }

    e.releasePending = false;
}

void sendChordChange (Engine& e, juce::MidiBuffer& midi, int chord, int bass, MidiMode mode, int samplePosition) noexcept
{
    int notes[kMaxMidiNotes] {};
    const int numNotes = midiNotes (chord, bass, mode, notes);

    // In bass-only mode a change that keeps the bass note lets it ring on: striking the same
    // note again would sound like a new attack that was never played. A whole chord is always
    // struck anew, like a strum.
    bool keep[kNumMidiNotes] {};

    if (mode == MidiMode::bassOnly)
        for (int k = 0; k < numNotes; ++k)
            keep[notes[k]] = e.noteOn[notes[k]];

    // Every change first silences everything else this engine has sounding, so the note-offs of
    // a change always precede its note-ons at the same sample position.
    for (int n = 0; n < kNumMidiNotes; ++n)
    {
        if (e.noteOn[n] && ! keep[n])
        {
            addNoteOff (midi, n, samplePosition);
            e.noteOn[n] = false;
        }
    }

    for (int k = 0; k < numNotes; ++k)
    {
        if (keep[notes[k]])
            continue;

        addNoteOn (midi, notes[k], samplePosition);
        e.noteOn[notes[k]] = true;
    }
}

//==================================================================================================
// Publication: history and snapshot

void publish (Engine& e) noexcept
{
    // One attempt only: if the editor is copying, this frame is simply not shown, and a pending
    // segment opens at the next publication that gets through.
    if (! e.snapshotLock.tryEnter())
        return;

    const double t = e.liveFrame.frameTime;

    if (e.clearRequested.exchange (false))
    {
        e.historyNewest = 1;
        e.historyCount = 1;
        e.segmentPending = false;
        e.history[1] = { t, t, e.currentChord, e.currentBass };
    }
    else if (e.segmentPending)
    {
        e.historyNewest = (e.historyNewest + 1) % kHistorySize;
        e.historyCount = std::min (e.historyCount, kHistorySize - 1) + 1;
        e.history[e.historyNewest] = { t, t, e.currentChord, e.currentBass };
        e.segmentPending = false;
    }

    e.history[e.historyNewest].end = t;

    static_cast<AnalysisFrame&> (e.publishedSnapshot) = e.liveFrame;
    e.publishedSnapshot.currentChord = e.currentChord;
    e.publishedSnapshot.currentBass = e.currentBass;
    e.publishedSnapshot.lastChord = e.lastChord;
    e.publishedSnapshot.lastBass = e.lastBass;
    e.publishedSnapshot.snapshotTime = t;

    e.snapshotLock.exit();
}

//==================================================================================================
// Message-thread readers

std::vector<ChordSegment> readSegments (const Engine& e)
{
    // Reserved before locking so the audio thread's publication is never held up by an
    // allocation.
    std::vector<ChordSegment> segments;
    segments.reserve ((size_t) kHistorySize);

    const juce::SpinLock::ScopedLockType lock (e.snapshotLock);

    if (e.clearRequested.load())
        return {};

    for (int k = 0; k < e.historyCount; ++k)
        segments.push_back (e.history[(e.historyNewest - e.historyCount + 1 + k + kHistorySize) % kHistorySize]);

    return segments;
}

DisplaySnapshot readSnapshot (const Engine& e)
{
    const juce::SpinLock::ScopedLockType lock (e.snapshotLock);
    return e.publishedSnapshot;
}

void requestHistoryClear (Engine& e) noexcept
{
    e.clearRequested.exchange (true);
}

} // namespace chord
