#include "plugin/Processor.h"

#include "theory/Chords.h"

#include <algorithm>

// What leaves the audio thread: the MIDI notes of the output chord, the chord history ring and
// the snapshot for the display. Everything here that runs in processBlock is allocation-free and
// never waits; only prepareToPlay and the message-thread readers take snapshotLock blocking.

namespace
{
constexpr int kNumMidiNotes = 128;
constexpr int kHistorySize = 256;

constexpr juce::uint8 kNoteOnStatus = 0x90;  // channel 1
constexpr juce::uint8 kNoteOffStatus = 0x80; // channel 1
constexpr juce::uint8 kVelocity = 96;

constexpr int kBassOctaveBase = 36;  // bass note in C2..B2
constexpr int kChordOctaveBase = 60; // chord tones from the root above middle C
constexpr int kMaxChordNotes = 8;

constexpr int kMidiOff = 0;
constexpr int kMidiChord = 1;
constexpr int kMidiBassOnly = 2;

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

void VelloranProcessor::resetOutputs()
{
    // A re-preparation must not leave notes hanging in whatever the MIDI drives: the notes still
    // on are remembered (together with any not yet flushed from an earlier preparation) and
    // released at the start of the next block.
    for (int n = 0; n < kNumMidiNotes; ++n)
    {
        if (noteOn[n])
        {
            notesToRelease[n] = true;
            releasePending = true;
        }

        noteOn[n] = false;
    }

    segmentPending = true;
    liveFrame = AnalysisFrame {};

    const juce::SpinLock::ScopedLockType lock (snapshotLock);
    historyCount = 0;
    historyNewest = 0;
    publishedSnapshot = DisplaySnapshot {};
}

//==================================================================================================
// MIDI output

void VelloranProcessor::flushPreparedNoteOffs (juce::MidiBuffer& midi) noexcept
{
    if (! releasePending)
        return;

    for (int n = 0; n < kNumMidiNotes; ++n)
    {
        if (notesToRelease[n])
        {
            addNoteOff (midi, n, 0);
            notesToRelease[n] = false;
        }
    }

    releasePending = false;
}

void VelloranProcessor::sendChordChange (juce::MidiBuffer& midi, int chord, int bass, int samplePosition) noexcept
{
    const int mode = midioutValue != nullptr ? (int) midioutValue->load (std::memory_order_relaxed) : kMidiOff;
    int notes[kMaxChordNotes] {};
    int numNotes = 0;

    if (mode != kMidiOff && chord::isValid (chord))
    {
        const int r = chord::root (chord);

        if (chord::quality (chord) == chord::kSingleNoteQuality)
        {
            notes[numNotes++] = r + kChordOctaveBase;
        }
        else
        {
            const int bassPitchClass = (bass >= 0 && bass < 12) ? bass : r;
            notes[numNotes++] = bassPitchClass + kBassOctaveBase;

            if (mode == kMidiChord)
            {
                const auto set = chord::pitchClassSet (chord);

                for (int i = 0; i < 12 && numNotes < kMaxChordNotes; ++i)
                    if (((set >> ((r + i) % 12)) & 1u) != 0)
                        notes[numNotes++] = r + kChordOctaveBase + i;
            }
        }
    }

    // In bass-only mode a change that keeps the bass note lets it ring on: striking the same
    // note again would sound like a new attack that was never played. A whole chord is always
    // struck anew, like a strum.
    bool keep[kNumMidiNotes] {};

    if (mode == kMidiBassOnly)
        for (int k = 0; k < numNotes; ++k)
            keep[notes[k]] = noteOn[notes[k]];

    // Every change first silences everything else this engine has sounding, so the note-offs of
    // a change always precede its note-ons at the same sample position.
    for (int n = 0; n < kNumMidiNotes; ++n)
    {
        if (noteOn[n] && ! keep[n])
        {
            addNoteOff (midi, n, samplePosition);
            noteOn[n] = false;
        }
    }

    for (int k = 0; k < numNotes; ++k)
    {
        if (keep[notes[k]])
            continue;

        addNoteOn (midi, notes[k], samplePosition);
        noteOn[notes[k]] = true;
    }
}

//==================================================================================================
// Publication: history and snapshot

void VelloranProcessor::publish() noexcept
{
    // One attempt only: if the editor is copying, this frame is simply not shown, and a pending
    // segment opens at the next publication that gets through.
    if (! snapshotLock.tryEnter())
        return;

    const double t = liveFrame.frameTime;

    if (clearRequested.exchange (false))
    {
        historyNewest = 1;
        historyCount = 1;
        segmentPending = false;
        history[1] = { t, t, currentChord, currentBass };
    }
    else if (segmentPending)
    {
        historyNewest = (historyNewest + 1) % kHistorySize;
        historyCount = std::min (historyCount, kHistorySize - 1) + 1;
        history[historyNewest] = { t, t, currentChord, currentBass };
        segmentPending = false;
    }

    history[historyNewest].end = t;

    static_cast<AnalysisFrame&> (publishedSnapshot) = liveFrame;
    publishedSnapshot.currentChord = currentChord;
    publishedSnapshot.currentBass = currentBass;
    publishedSnapshot.lastChord = lastChord;
    publishedSnapshot.lastBass = lastBass;
    publishedSnapshot.snapshotTime = t;

    snapshotLock.exit();
}

//==================================================================================================
// Message-thread readers

std::vector<ChordSegment> VelloranProcessor::getSegments() const
{
    // Reserved before locking so the audio thread's publication is never held up by an
    // allocation.
    std::vector<ChordSegment> segments;
    segments.reserve ((size_t) kHistorySize);

    const juce::SpinLock::ScopedLockType lock (snapshotLock);

    if (clearRequested.load())
        return {};

    for (int k = 0; k < historyCount; ++k)
        segments.push_back (history[(historyNewest - historyCount + 1 + k + kHistorySize) % kHistorySize]);

    return segments;
}

DisplaySnapshot VelloranProcessor::getSnapshot() const
{
    const juce::SpinLock::ScopedLockType lock (snapshotLock);
    return publishedSnapshot;
}

void VelloranProcessor::requestHistoryClear() noexcept
{
    clearRequested.exchange (true);
}
