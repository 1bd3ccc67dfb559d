/*
 * Checks the note-on and note-off events a chord change writes, and the noteOn table in which the
 * processor keeps what is sounding. The helper change sends one change into an empty buffer and
 * returns its events, which are compared in order with lists from noteOns and noteOffs. The
 * sounding notes live in the processor, so successive calls on one processor form a sequence: what
 * a call releases depends on the calls before it.
 */
#include "OutputsTestAccess.h"

#include "theory/Chords.h"

#include <gtest/gtest.h>

using namespace outputs_test;

namespace
{
// These are the full status bytes for the first MIDI channel. Event compares the whole byte, so a
// message on another channel fails as well.
constexpr int kNoteOn = 0x90;
constexpr int kNoteOff = 0x80;
// Not zero, so an event that loses its position and lands at the start of the block fails the
// comparison.
constexpr int kPosition = 191;

const int C = chord::index (0, chord::kMajorQuality);
const int G = chord::index (7, chord::kMajorQuality);

std::vector<Event> noteOns (const std::vector<int>& notes, int position = kPosition)
{
    std::vector<Event> events;
    for (auto n : notes)
        events.push_back ({ kNoteOn, n, 96, position });
    return events;
}

// A release must be a real note-off with velocity 0. A note-on with velocity 0, which MIDI
// receivers treat alike, would not match.
std::vector<Event> noteOffs (const std::vector<int>& notes, int position = kPosition)
{
    std::vector<Event> events;
    for (auto n : notes)
        events.push_back ({ kNoteOff, n, 0, position });
    return events;
}

std::vector<Event> concat (std::vector<Event> a, const std::vector<Event>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

// Scans upwards, so the result is in ascending order whatever order the notes were sent in.
std::vector<int> soundingNotes (const VelloranProcessor& p)
{
    std::vector<int> notes;
    for (int n = 0; n < 128; ++n)
        if (p.noteOn[n])
            notes.push_back (n);
    return notes;
}

std::vector<Event> change (VelloranProcessor& p, int chordIndex, int bass)
{
    juce::MidiBuffer midi;
    // The mode is read from the "midiout" parameter inside this call, so a test sets the parameter
    // before the change it should affect.
    OutputsTestAccess::sendChordChange (p, midi, chordIndex, bass, kPosition);
    return eventsOf (midi);
}
} // namespace

TEST (MidiOutput, NoteListsForChordBassAndMode)
{
    struct Case
    {
        const char* name;
        int chord;
        int bass;
        int mode;
        std::vector<int> notes;
    };
    // The bass is 36 plus its pitch class, and chord tones are 60 plus root plus interval. Am7
    // gives 36 + 9 = 45, then 69, 72, 76 and 79. A single note has no separate bass, so both
    // sounding modes send the same note.
    const Case cases[] = {
        { "C", C, -1, 1, { 36, 60, 64, 67 } },
        { "C/E", C, 4, 1, { 40, 60, 64, 67 } },
        { "Am7", chord::index (9, 6), -1, 1, { 45, 69, 72, 76, 79 } },
        { "C/E bass only", C, 4, 2, { 40 } },
        { "C bass only", C, -1, 2, { 36 } },
        { "single note E", chord::index (4, chord::kSingleNoteQuality), -1, 1, { 64 } },
        { "single note E bass only", chord::index (4, chord::kSingleNoteQuality), -1, 2, { 64 } },
        { "Bmaj9, the highest notes", chord::index (11, 15), -1, 1, { 47, 71, 73, 75, 78, 82 } },
        { "C off", C, -1, 0, {} },
        { "no chord", kNoChord, -1, 1, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        VelloranProcessor p;
        setMidiOut (p, c.mode);

        EXPECT_EQ (change (p, c.chord, c.bass), noteOns (c.notes));
        EXPECT_EQ (soundingNotes (p), [&] { auto sorted = c.notes; std::sort (sorted.begin(), sorted.end()); return sorted; }());
    }
}

// Note 67 belongs to both C and G major and is still released and struck again. G over B moves the
// bass from 43 to 36 + 11 = 47.
TEST (MidiOutput, EveryChangeReleasesAllNotesBeforeSoundingTheNext)
{
    VelloranProcessor p;
    setMidiOut (p, 1);

    EXPECT_EQ (change (p, C, -1), noteOns ({ 36, 60, 64, 67 }));

    // Chord to chord: all note-offs, ascending, then the note-ons, at one position.
    EXPECT_EQ (change (p, G, -1), concat (noteOffs ({ 36, 60, 64, 67 }), noteOns ({ 43, 67, 71, 74 })));

    // The bass alone changes: the whole chord is released and sounded again.
    EXPECT_EQ (change (p, G, 11), concat (noteOffs ({ 43, 67, 71, 74 }), noteOns ({ 47, 67, 71, 74 })));

    // To no chord: only releases.
    EXPECT_EQ (change (p, kNoChord, -1), noteOffs ({ 47, 67, 71, 74 }));
    EXPECT_TRUE (soundingNotes (p).empty());
}

TEST (MidiOutput, ModeChangesTakeEffectAtTheNextAcceptedChange)
{
    VelloranProcessor p;
    setMidiOut (p, 1);
    change (p, C, -1);

    // Switching off leaves the chord sounding until the output chord changes.
    setMidiOut (p, 0);
    EXPECT_EQ (soundingNotes (p), (std::vector<int> { 36, 60, 64, 67 }));
    // With the mode off, a change still releases what was sounding and adds nothing, so no note is
    // left hanging.
    EXPECT_EQ (change (p, G, -1), noteOffs ({ 36, 60, 64, 67 }));
    EXPECT_TRUE (soundingNotes (p).empty());

    setMidiOut (p, 2);
    EXPECT_EQ (change (p, C, 4), noteOns ({ 40 }));
}

TEST (MidiOutput, BassOnlyKeepsABassThatStays)
{
    VelloranProcessor p;
    setMidiOut (p, 2);
    const int Cmaj7 = chord::index (0, 5), Am = chord::index (9, chord::kMinorQuality);

    // C, Cmaj7 and Am over C share the bass 36, so the two changes that follow write no events at
    // all.
    EXPECT_EQ (change (p, C, -1), noteOns ({ 36 }));
    EXPECT_TRUE (change (p, Cmaj7, -1).empty()) << "same bass: it rings on";
    EXPECT_TRUE (change (p, Am, 0).empty()) << "Am/C keeps C too";
    EXPECT_EQ (change (p, G, -1), concat (noteOffs ({ 36 }), noteOns ({ 43 })));

    // Coming from the whole chord, only the chord tones above the kept bass are released.
    setMidiOut (p, 1);
    change (p, C, -1);
    setMidiOut (p, 2);
    EXPECT_EQ (change (p, Cmaj7, -1), noteOffs ({ 60, 64, 67 }));
    EXPECT_EQ (change (p, kNoChord, -1), noteOffs ({ 36 }));
    EXPECT_TRUE (soundingNotes (p).empty());
}

TEST (MidiOutput, OffFromTheStartNeverEmits)
{
    VelloranProcessor p; // "midiout" defaults to off
    juce::MidiBuffer midi;
    const int sequence[] = { C, G, kNoChord, chord::index (4, 3), C, kNoChord };
    int frame = 0;

    // Neighbouring entries differ, so each chord is accepted once and then merely republished for
    // six frames.
    for (auto chordIndex : sequence)
        for (int i = 0; i < 7; ++i, ++frame)
            OutputsTestAccess::frame (p, midi, chordIndex, -1, frame * kHopSeconds);

    EXPECT_TRUE (midi.isEmpty());
    EXPECT_TRUE (soundingNotes (p).empty());
}

TEST (MidiOutput, NotesSoundingAtARePreparationAreReleasedAtTheStartOfTheNextBlock)
{
    VelloranProcessor p;
    setMidiOut (p, 1);
    change (p, C, 4);

    // Twice in a row: the second preparation must not forget what the first one kept.
    OutputsTestAccess::resetOutputs (p);
    OutputsTestAccess::resetOutputs (p);
    // The table is already empty although the releases are still owed, so they have to be kept
    // apart from it until the flush.
    EXPECT_TRUE (soundingNotes (p).empty());

    juce::MidiBuffer midi;
    OutputsTestAccess::flushPreparedNoteOffs (p, midi);
    EXPECT_EQ (eventsOf (midi), noteOffs ({ 40, 60, 64, 67 }, 0));

    // A chord accepted in the same block sounds after the releases.
    OutputsTestAccess::sendChordChange (p, midi, C, -1, 63);
    EXPECT_EQ (eventsOf (midi), concat (noteOffs ({ 40, 60, 64, 67 }, 0), noteOns ({ 36, 60, 64, 67 }, 63)));

    // Only once.
    midi.clear();
    OutputsTestAccess::flushPreparedNoteOffs (p, midi);
    EXPECT_TRUE (midi.isEmpty());
}
