// The whole chain: a synthesised recording through the built executable and the real engine.

#include "AnalyzeCommand.h"
#include "GuitarSynth.h"
#include "ProcessorTestSupport.h"
#include "writers/LabWriter.h"

#include "engine/MidiNotes.h"

#include <algorithm>
#include <cmath>

using namespace analyze_test;

namespace
{
juce::String labelAt (const std::vector<LabLine>& lines, double time)
{
    for (const auto& line : lines)
        if (line.start <= time && time < line.end)
            return line.label;

    return "(none)";
}
} // namespace

TEST_F (AnalyzeCommand, TwoStrummedChordsWithAPauseGiveTheirLabLines)
{
    // G strummed at 0.5 s and damped at 2.5 s, silence, then C from 4.0 s to 6.0 s.
    struct Case
    {
        double sampleRate;
        bool stereo;
        const char* block;
    };

    for (const auto& c : { Case { 44100.0, true, "512" }, Case { 48000.0, false, "300" } })
        for (const char* mode : { "offline", "live" })
        {
            testsynth::StrumOptions options;
            options.sampleRate = c.sampleRate;
            std::vector<float> signal ((size_t) (6.5 * c.sampleRate));
            options.stopSeconds = 2.5;
            testsynth::strum (signal, "320003", 0.5, options);
            options.stopSeconds = 6.0;
            testsynth::strum (signal, "x32010", 4.0, options);

            const auto file = folder.getChildFile ("two-chords.wav");
            std::vector<std::vector<float>> channels { signal };

            if (c.stereo)
                channels.push_back (signal);

            writeWav (file, channels, c.sampleRate);
            const auto what = juce::String (c.sampleRate) + " Hz, block " + c.block + ", " + mode;

            const auto run = runAnalyze ({ file.getFullPathName(), "--block", c.block, "--mode", mode });
            ASSERT_EQ (run.exitCode, 0) << what << "\n"
                                        << run.output;
            const auto lines = parseLab (run.output);

            ASSERT_GE (lines.size(), 4u) << what << "\n"
                                         << run.output;
            EXPECT_EQ (lines.front().start, 0.0) << what;

            for (size_t i = 1; i < lines.size(); ++i)
                EXPECT_EQ (lines[i].start, lines[i - 1].end) << what << " line " << i;

            // What sounds while each chord rings and each silence lasts. The first frames of a strum
            // may briefly read as a neighbouring chord; the held chord must be named.
            struct Probe
            {
                double time;
                const char* label;
            };

            for (const auto& probe : { Probe { 0.2, "N" }, Probe { 1.5, "G:maj" }, Probe { 2.4, "G:maj" },
                                       Probe { 3.5, "N" }, Probe { 5.0, "C:maj" }, Probe { 5.9, "C:maj" } })
                EXPECT_EQ (labelAt (lines, probe.time), probe.label) << what << " at " << probe.time << " s\n"
                                                                     << run.output;

            // Times are analysis-window centres, so a change can show a little before the strum or
            // the damping that causes it; it must show within half a second after it.
            for (const auto& change : { Probe { 0.5, "N" }, Probe { 2.5, "G:maj" }, Probe { 4.0, "N" } })
            {
                const auto next = std::find_if (lines.begin(), lines.end(), [&] (const LabLine& l) { return l.start >= change.time - 0.25 && l.label != change.label; });
                ASSERT_NE (next, lines.end()) << what << " after " << change.time << " s";
                EXPECT_LE (next->start, change.time + 0.5) << what << " after " << change.time << " s\n"
                                                           << run.output;
            }

            EXPECT_EQ (lines.back().end, 6.5) << what;

            // With the whole file in view, each chord starts on its strum.
            if (juce::String (mode) == "offline")
            {
                for (const auto& onset : { Probe { 0.5, "G:maj" }, Probe { 4.0, "C:maj" } })
                {
                    const auto line = std::find_if (lines.begin(), lines.end(), [&] (const LabLine& l) { return l.label == onset.label; });
                    ASSERT_NE (line, lines.end()) << what;
                    EXPECT_NEAR (line->start, onset.time, 0.05) << what << "\n"
                                                                << run.output;
                }
            }

            const auto text = runAnalyze ({ file.getFullPathName(), "--block", c.block, "--format", "text", "--mode", mode });
            EXPECT_EQ (text.exitCode, 0) << what;
            EXPECT_EQ (text.output, "| G | C |\n") << what;
        }
}

TEST_F (AnalyzeCommand, AnOffsetAloneGivesNoChordInEitherMode)
{
    // A DC-coupled input at full scale for 20 s, with a slow drift on it: nothing with a pitch.
    constexpr double rate = 44100.0;
    std::vector<float> signal ((size_t) (20.0 * rate));

    for (size_t i = 0; i < signal.size(); ++i)
        signal[i] = (float) (0.9 + 0.1 * std::sin (2.0 * juce::MathConstants<double>::pi * 0.3 * (double) i / rate));

    const auto file = folder.getChildFile ("offset.wav");
    writeWav (file, { signal }, rate);

    for (const char* mode : { "offline", "live" })
    {
        const auto run = runAnalyze ({ file.getFullPathName(), "--mode", mode });
        ASSERT_EQ (run.exitCode, 0) << mode << "\n" << run.output;
        const auto lines = parseLab (run.output);
        ASSERT_EQ (lines.size(), 1u) << mode << "\n" << run.output;
        EXPECT_EQ (lines[0].label, "N") << mode;
        EXPECT_EQ (lines[0].end, 20.0) << mode;
    }
}

TEST_F (AnalyzeCommand, JsonCarriesTheSegmentsSettingsAndFrames)
{
    testsynth::StrumOptions options;
    options.sampleRate = 44100.0;
    std::vector<float> signal ((size_t) (3.0 * options.sampleRate));
    testsynth::strum (signal, "x13331", 0.3, options); // B flat major: "B" in German names
    const auto file = folder.getChildFile ("b-flat.wav");
    writeWav (file, { signal, signal }, options.sampleRate);

    const auto run = runAnalyze ({ file.getFullPathName(), "--format", "json", "--frames",
                                   "--param", "notation=International (B, Bb)", "--param", "gate=-60 dB" });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto json = juce::JSON::parse (run.output);
    ASSERT_TRUE (json.isObject()) << run.output;
    EXPECT_EQ ((double) json["sampleRate"], 44100.0);
    EXPECT_EQ ((double) json["duration"], 3.0);
    EXPECT_EQ (json["settings"]["gate"]["value"], juce::var (-60.0));
    EXPECT_EQ (json["settings"]["notation"]["text"], juce::var ("International (B, Bb)"));
    EXPECT_EQ (json["settings"]["instrument"]["text"], juce::var ("Akustikgitarre"));

    const auto* segments = json["segments"].getArray();
    ASSERT_NE (segments, nullptr);
    ASSERT_GE (segments->size(), 2) << run.output;
    EXPECT_EQ ((double) segments->getFirst()["start"], 0.0);
    EXPECT_EQ ((double) segments->getLast()["end"], 3.0);

    // The segment that holds the ringing chord.
    const auto held = std::find_if (segments->begin(), segments->end(), [] (const juce::var& segment) { return (double) segment["start"] <= 1.5 && 1.5 < (double) segment["end"]; });
    ASSERT_NE (held, segments->end());
    const auto& chordSegment = *held;
    EXPECT_EQ ((int) chordSegment["chord"], 10 * 22);
    EXPECT_EQ (chordSegment["label"], juce::var ("Bb:maj"));
    EXPECT_EQ (chordSegment["symbol"]["german"], juce::var ("B"));
    EXPECT_EQ (chordSegment["symbol"]["international"], juce::var ("Bb"));

    // The key, and the list of keys with where each begins: one here, from the start.
    EXPECT_EQ (json["key"], juce::var ("Bb"));
    ASSERT_EQ (json["keys"].size(), 1) << run.output;
    EXPECT_EQ ((double) json["keys"][0]["time"], 0.0);
    EXPECT_EQ (json["keys"][0]["key"], json["key"]);

    const auto* frames = json["frames"].getArray();
    ASSERT_NE (frames, nullptr);
    // About one frame per 1024 samples at 44.1 kHz; every block brings at most one.
    EXPECT_GT (frames->size(), 100);
    double previous = -1.0;

    for (const auto& frame : *frames)
    {
        EXPECT_GT ((double) frame["time"], previous);
        previous = frame["time"];
        EXPECT_EQ (frame["candidates"].size(), 5);
    }
}

TEST_F (AnalyzeCommand, LiveModeWritesThePluginsOwnHistory)
{
    // A progression with quick changes and a slash chord, so the live history has many segments.
    testsynth::StrumOptions options;
    options.sampleRate = 48000.0;
    const auto signal = testsynth::progression ({ "320003", "x32010", "x02210", "032010", "xx0232" }, 1.2, options);
    const auto file = folder.getChildFile ("progression.wav");
    writeWav (file, { signal }, options.sampleRate);

    // The plug-in itself, as a host plays it.
    auto processor = testsupport::makeProcessor (1);
    ASSERT_TRUE (testsupport::setPlainValue (*processor, "slash", 1.0f));
    processor->prepareToPlay (options.sampleRate, 512);
    juce::MidiBuffer midi;

    for (size_t position = 0; position < signal.size(); position += 512)
    {
        const int count = (int) std::min<size_t> (512, signal.size() - position);
        juce::AudioBuffer<float> block (1, count);
        block.copyFrom (0, 0, signal.data() + position, count);
        processor->processBlock (block, midi);
    }

    const auto history = processor->getSegments();
    ASSERT_GE (history.size(), 5u);
    const double duration = (double) signal.size() / options.sampleRate;

    const auto run = runAnalyze ({ file.getFullPathName(), "--mode", "live", "--param", "slash=1" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_EQ (run.output.toStdString(), analyze::formatLab (history, duration));
}

namespace
{
/** A song strummed on every beat at 120 beats a minute, the first downbeat at 1 s: G for two
    bars, two bars of silence, then a bar each of C and D, a bar of F then B flat (two beats
    each) and G left to ring. */
juce::File writeChart (const juce::File& folder)
{
    testsynth::StrumOptions options;
    options.sampleRate = 44100.0;
    std::vector<float> signal ((size_t) (17.0 * options.sampleRate));

    struct Chord
    {
        const char* grip;
        int firstBeat;
        int beats;
    };

    for (const auto& chord : { Chord { "320003", 0, 8 }, Chord { "x32010", 16, 4 }, Chord { "xx0232", 20, 4 },
                               Chord { "133211", 24, 2 }, Chord { "x13331", 26, 2 }, Chord { "320003", 28, 1 } })
    {
        for (int beat = chord.firstBeat; beat < chord.firstBeat + chord.beats; ++beat)
        {
            const double time = 1.0 + 0.5 * beat;
            options.stopSeconds = beat == 28 ? 16.0 : time + 0.49;
            options.downStroke = beat % 2 == 0;
            testsynth::strum (signal, chord.grip, time, options);
        }
    }

    const auto file = folder.getChildFile ("Mein Lied.wav");
    writeWav (file, { signal }, options.sampleRate);
    return file;
}
} // namespace

TEST_F (AnalyzeCommand, ChordProChartHasKeyTempoMeterAndBarsBetweenPauses)
{
    const auto file = writeChart (folder);
    const auto run = runAnalyze ({ file.getFullPathName(), "--format", "chordpro" });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    // The head: title, key, tempo and meter as directives and once more as a short comment for
    // tools that do not know them; the settings as comment lines, none of them long.
    const auto lines = juce::StringArray::fromLines (run.output.trimEnd());
    ASSERT_GE (lines.size(), 8) << run.output;
    EXPECT_EQ (lines[0], "{title: Mein Lied}");
    EXPECT_EQ (lines[1], "{key: G}");
    EXPECT_EQ (lines[2], "{tempo: 120}");
    EXPECT_EQ (lines[3], "{time: 4/4}");
    EXPECT_EQ (lines[4], "{comment: Tonart G, Tempo 120, Takt 4/4}");
    EXPECT_TRUE (lines.contains (juce::String::fromUTF8 ("# Reaktion: Präzise"))) << run.output;

    for (const auto& line : lines)
        EXPECT_LE (line.length(), 60) << line;

    // The bars: a bar like the one before is "%", the pause makes a new row, the chords of a
    // bar sit on their beats, and B flat is written as the format's tools read it.
    const auto body = run.output.fromFirstOccurrenceOf ("\n\n", false, false).trimEnd();
    EXPECT_EQ (body, "| [G] | % |\n"
                     "\n"
                     "| [C] | [D] | [F] . [Bb]  . | [G] |")
        << run.output;

    // With a capo the chart names the shapes fingered behind it, and the key they are in.
    const auto capo = runAnalyze ({ file.getFullPathName(), "--format", "chordpro", "--param", "capo=2" });
    ASSERT_EQ (capo.exitCode, 0) << capo.output;
    EXPECT_TRUE (capo.output.contains ("{key: F}\n")) << capo.output;
    EXPECT_TRUE (capo.output.contains ("{capo: 2}\n")) << capo.output;
    EXPECT_TRUE (capo.output.contains ("| [Bb]  | [C] | [Eb]  . [Ab]  . | [F] |")) << capo.output;
}

TEST_F (AnalyzeCommand, ChordProChartNamesTheNewKeyWhereTheSongChangesKey)
{
    // Eight bars in G, then eight in B flat, a strum on every beat at 120 beats a minute.
    testsynth::StrumOptions options;
    options.sampleRate = 44100.0;
    const char* grips[] = { "320003", "xx0232", "022000", "x32010", "320003", "xx0232", "x32010", "320003",
                            "x13331", "133211", "355333", "x68886", "x13331", "133211", "x68886", "x13331" };
    std::vector<float> signal ((size_t) (35.0 * options.sampleRate));

    for (int beat = 0; beat < 64; ++beat)
    {
        const double time = 1.0 + 0.5 * beat;
        options.stopSeconds = beat == 63 ? 34.0 : time + 0.49;
        options.downStroke = beat % 2 == 0;
        testsynth::strum (signal, grips[beat / 4], time, options);
    }

    const auto file = folder.getChildFile ("modulation.wav");
    writeWav (file, { signal }, options.sampleRate);
    const auto run = runAnalyze ({ file.getFullPathName(), "--format", "chordpro" });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto lines = juce::StringArray::fromLines (run.output.trimEnd());
    EXPECT_EQ (lines[1], "{key: G}") << run.output;
    const int change = lines.indexOf ("{key: Bb}");
    ASSERT_GT (change, 0) << run.output;
    EXPECT_TRUE (lines[change - 1].startsWith ("| [G]")) << run.output;
    EXPECT_TRUE (lines[change + 1].startsWith ("| [Bb]")) << run.output;
    int keys = 0;

    for (const auto& line : lines)
        keys += line.startsWith ("{key: ") ? 1 : 0;

    EXPECT_EQ (keys, 2) << run.output; // the borrowed-looking chords of each half start no key
}

TEST_F (AnalyzeCommand, MidiFileHasTheTempoMeterAndKeyAndPutsChordsOnTheBars)
{
    // Read with a real MIDI file reader; the tests need not carry one of their own.
    juce::ChildProcess probe;

    if (! probe.start (juce::StringArray { "/usr/bin/python3", "-c", "import mido" }) || ! probe.waitForProcessToFinish (30000)
        || probe.getExitCode() != 0)
        GTEST_SKIP() << "python3-mido is not installed: the MIDI file cannot be read back";

    const auto file = writeChart (folder);
    const char* reader = "import sys, mido\n"
                         "m = mido.MidiFile(sys.argv[1])\n"
                         "print(m.type, m.ticks_per_beat, len(m.tracks))\n"
                         "for track in m.tracks:\n"
                         "    t = 0\n"
                         "    for msg in track:\n"
                         "        t += msg.time\n"
                         "        if msg.type == 'set_tempo': print('tempo', t, msg.tempo)\n"
                         "        if msg.type == 'time_signature': print('meter', t, msg.numerator, msg.denominator, msg.clocks_per_click, msg.notated_32nd_notes_per_beat)\n"
                         "        if msg.type == 'key_signature': print('key', t, msg.key)\n"
                         "        if msg.type in ('note_on', 'note_off'):\n"
                         "            on = msg.type == 'note_on' and msg.velocity > 0\n"
                         "            print('on' if on else 'off', t, msg.note, msg.velocity, msg.channel)\n";

    for (const auto mode : { chord::MidiMode::wholeChord, chord::MidiMode::bassOnly })
    {
        const auto midiFile = folder.getChildFile ("chart.mid");
        const auto run = runAnalyze ({ file.getFullPathName(), "--format", "midi", "--output", midiFile.getFullPathName(),
                                       "--param", "midiout=" + juce::String (mode == chord::MidiMode::wholeChord ? 0 : 2) });
        ASSERT_EQ (run.exitCode, 0) << run.output;

        juce::ChildProcess python;
        ASSERT_TRUE (python.start (juce::StringArray { "/usr/bin/python3", "-c", reader, midiFile.getFullPathName() }));
        const auto lines = juce::StringArray::fromLines (python.readAllProcessOutput().trimEnd());
        const auto all = lines.joinIntoString ("\n");
        ASSERT_GE (lines.size(), 4) << all;
        EXPECT_EQ (lines[0], "1 480 2");

        // One tempo, 120 beats a minute within 2 %, and 4/4, both from the start.
        const auto tempo = juce::StringArray::fromTokens (lines[1], " ", "");
        ASSERT_EQ (tempo[0], "tempo") << all;
        EXPECT_EQ (tempo[1], "0");
        EXPECT_NEAR (tempo[2].getIntValue(), 500000, 10000) << all;
        EXPECT_EQ (lines[2], "meter 0 4 4 24 8") << all; // a click a quarter, eight 32nds a quarter
        EXPECT_EQ (lines[3], "key 0 G") << all;

        // Each chord starts exactly on its bar or beat (480 ticks a beat; G on the first downbeat
        // at tick 0) with the plug-in's notes, channel 1, velocity 96, and ends where the next
        // begins or the sound stops.
        struct Expected
        {
            int beat;
            int chordIndex;
        };

        const Expected chords[] = { { 0, chord::index (7, 0) }, { 16, chord::index (0, 0) }, { 20, chord::index (2, 0) }, { 24, chord::index (5, 0) }, { 26, chord::index (10, 0) }, { 28, chord::index (7, 0) } };
        std::vector<std::vector<int>> onsets; // per line: tick, note

        for (int i = 3; i < lines.size(); ++i)
        {
            const auto fields = juce::StringArray::fromTokens (lines[i], " ", "");

            if (fields[0] == "on")
            {
                EXPECT_EQ (fields[3], "96") << lines[i];
                EXPECT_EQ (fields[4], "0") << lines[i];
                onsets.push_back ({ fields[1].getIntValue(), fields[2].getIntValue() });
            }
        }

        size_t at = 0;

        for (const auto& expected : chords)
        {
            int notes[chord::kMaxMidiNotes] {};
            const int count = chord::midiNotes (expected.chordIndex, -1, mode, notes);
            std::vector<int> heard;

            while (at < onsets.size() && onsets[at][0] == expected.beat * 480)
                heard.push_back (onsets[at++][1]);

            EXPECT_EQ (heard, std::vector<int> (notes, notes + count)) << "the chord on beat " << expected.beat << "\n"
                                                                       << all;
        }

        EXPECT_EQ (at, onsets.size()) << all;
    }
}

TEST_F (AnalyzeCommand, BatchSkipsADamagedFileFinishesTheOthersAndLeavesNoPartialFile)
{
    testsynth::StrumOptions options;
    options.sampleRate = 44100.0;
    std::vector<float> signal ((size_t) (2.0 * options.sampleRate));
    testsynth::strum (signal, "x02210", 0.2, options);

    const auto songs = folder.getChildFile ("songs");
    ASSERT_TRUE (songs.getChildFile ("live").createDirectory());
    writeWav (songs.getChildFile ("a.wav"), { signal }, options.sampleRate);
    writeWav (songs.getChildFile ("live/b.wav"), { signal, signal }, options.sampleRate);
    songs.getChildFile ("damaged.wav").replaceWithText ("RIFF, but nothing after it");
    songs.getChildFile ("notes.txt").replaceWithText ("not audio, not looked at");
    const auto single = folder.getChildFile ("c.wav");
    writeWav (single, { signal }, options.sampleRate);

    for (const char* format : { "chordpro", "midi" })
    {
        const auto out = folder.getChildFile (juce::String ("charts-") + format);
        const auto run = runAnalyze ({ "--output-dir", out.getFullPathName(), "--format", format, "--jobs", "2",
                                       songs.getFullPathName(), single.getFullPathName() });
        EXPECT_EQ (run.exitCode, 1) << run.output;
        EXPECT_TRUE (run.output.contains ("damaged.wav")) << run.output;
        EXPECT_TRUE (run.output.contains ("3 files done, 1 failed")) << run.output;

        const juce::String extension = juce::String (format) == "midi" ? ".mid" : ".cho";
        juce::StringArray written;

        for (const auto& f : out.findChildFiles (juce::File::findFiles, true, "*"))
            written.add (f.getRelativePathFrom (out));

        written.sort (false);
        EXPECT_EQ (written, (juce::StringArray { "a" + extension, "c" + extension, "live/b" + extension }))
            << written.joinIntoString (", ");
        EXPECT_GT (out.getChildFile ("live/b" + extension).getSize(), 20);
    }

    EXPECT_TRUE (folder.getChildFile ("charts-chordpro/a.cho").loadFileAsString().contains ("| [Am] |"));
}
