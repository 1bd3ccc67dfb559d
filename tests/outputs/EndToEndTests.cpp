#include "OutputsTestAccess.h"

#include "common/GuitarSynth.h"
#include "theory/Chords.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace outputs_test;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr int kChunk = 64;

const int G = chord::index (7, chord::kMajorQuality);
const int D = chord::index (2, chord::kMajorQuality);
const int Em = chord::index (4, chord::kMinorQuality);
const int C = chord::index (0, chord::kMajorQuality);

/** G, D, Em and C, each strummed, rung for 1.8 s and damped, with 1.2 s of silence after it. */
std::vector<float> chordsWithPauses()
{
    const char* grips[] = { "320003", "xx0232", "022000", "x32010" };
    constexpr double secondsEach = 3.0;
    std::vector<float> audio ((size_t) (4 * secondsEach * kRate));

    for (int g = 0; g < 4; ++g)
    {
        testsynth::StrumOptions o;
        o.sampleRate = kRate;
        o.stopSeconds = g * secondsEach + 1.8;
        testsynth::strum (audio, grips[g], g * secondsEach + 0.2, o);
    }

    return audio;
}

/** Feeds audio in host blocks and keeps every MIDI event with its absolute sample position. */
struct Session
{
    VelloranProcessor processor;
    std::vector<Event> events; // positions relative to their block
    std::vector<long> blockStarts;
    long samplesFed = 0;

    Session() { processor.prepareToPlay (kRate, kBlock); }

    void feed (const std::vector<float>& audio)
    {
        juce::AudioBuffer<float> buffer (2, kBlock);
        juce::MidiBuffer midi;
        midi.ensureSize (2048);

        for (size_t start = 0; start < audio.size(); start += kBlock)
        {
            const int n = (int) std::min ((size_t) kBlock, audio.size() - start);
            buffer.setSize (2, n, false, false, true);

            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, 0, audio.data() + start, n);

            processor.processBlock (buffer, midi);

            for (const auto& e : eventsOf (midi))
            {
                events.push_back (e);
                blockStarts.push_back (samplesFed);
            }

            samplesFed += n;
        }
    }
};
} // namespace

TEST (OutputsEndToEnd, StrummedChordsWithPausesGiveTheirSegmentsAndNotes)
{
    Session run;
    setMidiOut (run.processor, 1);
    auto audio = chordsWithPauses();
    run.feed (audio);

    const auto segments = run.processor.getSegments();
    ASSERT_FALSE (segments.empty());
    EXPECT_EQ (segments.front().chord, kNoChord) << "the history starts in silence";

    for (size_t k = 0; k < segments.size(); ++k)
    {
        EXPECT_LE (segments[k].start, segments[k].end) << k;
        if (k > 0)
            EXPECT_NEAR (segments[k].start - segments[k - 1].end, 256.0 / 12000.0, 1e-9) << k;
    }

    // A strum's first frames may briefly show a neighbouring chord (a change out of silence is
    // taken at once); what a player sees as the sequence are the segments of 0.35 s and more.
    std::vector<int> chords;
    for (const auto& s : segments)
        if (s.end - s.start >= 0.35)
            chords.push_back (s.chord);

    const std::vector<int> expected { G, kNoChord, D, kNoChord, Em, kNoChord, C, kNoChord };
    EXPECT_EQ (chords, expected);

    // The notes: one group of note-ons per chord segment, every change at the end of a 64-sample
    // chunk, and everything released again by the final silence.
    std::vector<std::vector<int>> sounded;
    std::set<int> sounding;
    int lastStatus = 0;
    long lastPosition = -1;

    for (size_t i = 0; i < run.events.size(); ++i)
    {
        const auto& e = run.events[i];
        const long position = run.blockStarts[i] + e.position;
        EXPECT_EQ ((e.position + 1) % kChunk, 0) << "event " << i;

        if (e.status == 0x90)
        {
            EXPECT_EQ (e.velocity, 96);
            EXPECT_TRUE (sounding.insert (e.note).second) << "note-on for a sounding note " << e.note;

            if (lastStatus != 0x90 || position != lastPosition)
                sounded.emplace_back();
            sounded.back().push_back (e.note);
        }
        else
        {
            ASSERT_EQ (e.status, 0x80);
            EXPECT_EQ (sounding.erase (e.note), 1u) << "note-off for a silent note " << e.note;
        }

        lastStatus = e.status;
        lastPosition = position;
    }

    EXPECT_TRUE (sounding.empty());

    const std::map<int, std::vector<int>> notesOf { { G, { 43, 67, 71, 74 } }, { D, { 38, 62, 66, 69 } }, { Em, { 40, 64, 67, 71 } }, { C, { 36, 60, 64, 67 } } };
    size_t group = 0;

    for (const auto& s : segments)
    {
        if (s.chord == kNoChord)
            continue;

        ASSERT_LT (group, sounded.size()) << "every chord segment sounded";

        if (s.end - s.start >= 0.35 && s.bass < 0)
            EXPECT_EQ (sounded[group], notesOf.at (s.chord)) << "segment at " << s.start;

        ++group;
    }

    EXPECT_EQ (group, sounded.size());

    // The same playing with the output off from the start produces no MIDI at all.
    Session silent;
    silent.feed (audio);
    EXPECT_TRUE (silent.events.empty());
    EXPECT_EQ (silent.processor.getSegments().size(), segments.size());
}

TEST (OutputsEndToEnd, RePreparationReleasesTheSoundingNotesInTheNextBlock)
{
    Session run;
    setMidiOut (run.processor, 1);
    std::vector<float> audio ((size_t) kRate);
    testsynth::strum (audio, "x32010", 0.05);
    run.feed (audio);
    ASSERT_EQ (run.processor.currentChord, C);

    run.processor.prepareToPlay (kRate, kBlock);
    run.events.clear();
    run.feed (std::vector<float> (kBlock * 4, 0.0f));

    EXPECT_EQ (run.events, (std::vector<Event> { { 0x80, 36, 0, 0 }, { 0x80, 60, 0, 0 }, { 0x80, 64, 0, 0 }, { 0x80, 67, 0, 0 } }));
    EXPECT_EQ (run.processor.getSegments().size(), 1u) << "a fresh history after the preparation";
}

TEST (OutputsEndToEnd, StrumsSendOnlyTheChordPlayed)
{
    // Brightly picked strums, from silence and changing while the strings still ring: the first
    // frames after each attack hold too little of it to tell the low notes from their semitone
    // neighbours, and nothing heard there may reach the MIDI output.
    const int Am = chord::index (9, chord::kMinorQuality);
    const std::vector<int> cNotes { 36, 60, 64, 67 }, amNotes { 45, 69, 72, 76 };

    struct Strum
    {
        const char* grip;
        double at;
    };
    struct Case
    {
        const char* name;
        std::vector<Strum> strums;
        std::vector<std::vector<int>> expected; // the note-on groups, in order
    };
    const Case cases[] = {
        { "C from silence", { { "x32010", 0.3 } }, { cNotes } },
        { "Am from silence", { { "x02210", 0.3 } }, { amNotes } },
        { "C then Am while C rings", { { "x32010", 0.3 }, { "x02210", 2.3 } }, { cNotes, amNotes } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<float> audio ((size_t) (4.5 * kRate));

        for (size_t k = 0; k < c.strums.size(); ++k)
        {
            testsynth::StrumOptions o;
            o.sampleRate = kRate;
            o.pluckPosition = 0.06;
            o.stopSeconds = k + 1 < c.strums.size() ? c.strums[k + 1].at : 3.8;
            testsynth::strum (audio, c.strums[k].grip, c.strums[k].at, o);
        }

        Session run;
        setMidiOut (run.processor, 1);
        run.feed (audio);

        std::vector<std::vector<int>> groups;
        int lastStatus = 0;

        for (const auto& e : run.events)
        {
            if (e.status == 0x90)
            {
                if (lastStatus != 0x90)
                    groups.emplace_back();
                groups.back().push_back (e.note);
            }

            lastStatus = e.status;
        }

        EXPECT_EQ (groups, c.expected);
    }
}

TEST (OutputsEndToEnd, BassOnlyLetsAKeptBassRingOn)
{
    // C, then C major seventh over the same bass: one strike of C2, released only by the silence.
    std::vector<float> audio ((size_t) (5.0 * kRate));
    testsynth::StrumOptions o;
    o.sampleRate = kRate;
    o.stopSeconds = 2.3;
    testsynth::strum (audio, "x32010", 0.3, o);
    o.stopSeconds = 4.0;
    testsynth::strum (audio, "x32000", 2.3, o);

    Session run;
    setMidiOut (run.processor, 2);
    run.feed (audio);

    std::vector<int> chords;
    for (const auto& s : run.processor.getSegments())
        if (s.chord != kNoChord && s.end - s.start >= 0.35)
            chords.push_back (s.chord);
    ASSERT_EQ (chords, (std::vector<int> { C, chord::index (0, 5) })) << "both chords recognised";

    EXPECT_EQ (run.events, (std::vector<Event> { { 0x90, 36, 96, run.events.front().position },
                                                 { 0x80, 36, 0, run.events.back().position } }));
}
