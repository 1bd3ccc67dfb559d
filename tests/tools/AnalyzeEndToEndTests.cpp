// The whole chain: a synthesised recording through the built executable and the real engine.

#include "AnalyzeCommand.h"
#include "GuitarSynth.h"
#include "ProcessorTestSupport.h"
#include "writers/LabWriter.h"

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

TEST_F (AnalyzeCommand, AStrumWhoseRootStringsDieFirstStaysItsChordWithTheWholeFileInView)
{
    // An open C whose two C strings fade within half a second while its E and G strings ring on,
    // as on some nylon strings: the later frames hold E, G and the E string's B partial, Em's
    // notes. The grip is still held; with the whole file in view it stays C to the end.
    constexpr double rate = 48000.0;
    std::vector<float> signal ((size_t) (4.0 * rate));
    const auto notes = testsynth::gripNotes ("x32010");

    for (size_t k = 0; k < notes.size(); ++k)
    {
        testsynth::StrumOptions options;
        options.decaySeconds = notes[k] % 12 == 0 ? 0.4 : 3.0;
        testsynth::addString (signal, (size_t) ((0.5 + 0.012 * (double) k) * rate), testsynth::midiToHz (notes[k]), options);
    }

    const auto file = folder.getChildFile ("fading-c.wav");
    writeWav (file, { signal }, rate);
    const auto run = runAnalyze ({ file.getFullPathName(), "--mode", "offline" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const auto lines = parseLab (run.output);

    for (const double time : { 0.7, 1.5, 2.5, 3.5, 3.9 })
        EXPECT_TRUE (labelAt (lines, time).startsWith ("C:maj")) << "at " << time << " s\n"
                                                                  << run.output;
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

TEST_F (AnalyzeCommand, ChordProChartHasKeyTempoMeterAndBarsBetweenPauses)
{
    const auto file = writeSong (folder);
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

    // A grip for every chord, the chords once in brackets, then the bars in grid sections: a
    // cell a beat, a bar like the one before is "%", the pause starts a new section, the last
    // chord rings to the end of its bar, and B flat is written as the format's tools read it.
    EXPECT_TRUE (lines.contains ("{define: G base-fret 1 frets 3 2 0 0 0 3}")) << run.output;
    EXPECT_TRUE (lines.contains ("{define: F base-fret 1 frets 1 3 3 2 1 1}")) << run.output;
    const auto body = run.output.fromFirstOccurrenceOf ("\n\n", false, false).trimEnd();
    EXPECT_EQ (body, "[G]   [C]   [D]   [F]   [Bb]\n"
                     "\n"
                     "{start_of_grid: 1+4x4+1}\n"
                     "| G . . . | % . . . |\n"
                     "{end_of_grid}\n"
                     "\n"
                     "{start_of_grid: 1+4x4+1}\n"
                     "| C . . . | D . . . | F . Bb . | G . . . |\n"
                     "{end_of_grid}")
        << run.output;

    // With a capo the chart names the shapes fingered behind it, their key and their grips.
    const auto capo = runAnalyze ({ file.getFullPathName(), "--format", "chordpro", "--param", "capo=2" });
    ASSERT_EQ (capo.exitCode, 0) << capo.output;
    EXPECT_TRUE (capo.output.contains ("{key: F}\n")) << capo.output;
    EXPECT_TRUE (capo.output.contains ("{capo: 2}\n")) << capo.output;
    EXPECT_TRUE (capo.output.contains ("{comment: Tonart F, Tempo 120, Takt 4/4, Kapo 2}\n")) << capo.output;
    EXPECT_TRUE (capo.output.contains ("{define: Eb base-fret 4 frets x 3 2 0 1 3}\n")) << capo.output;
    EXPECT_TRUE (capo.output.contains ("| Bb . . . | C . . . | Eb . Ab . | F . . . |")) << capo.output;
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
    EXPECT_EQ (lines[change - 1], "{end_of_grid}") << run.output;
    EXPECT_TRUE (lines[change - 2].startsWith ("| G ")) << run.output;
    EXPECT_TRUE (lines[change + 2].startsWith ("{start_of_grid")) << run.output;
    EXPECT_TRUE (lines[change + 3].startsWith ("| Bb ")) << run.output;
    int keys = 0;

    for (const auto& line : lines)
        keys += line.startsWith ("{key: ") ? 1 : 0;

    EXPECT_EQ (keys, 2) << run.output; // the borrowed-looking chords of each half start no key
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

    for (const char* format : { "chordpro", "midi", "musicxml" })
    {
        const auto out = folder.getChildFile (juce::String ("charts-") + format);
        const auto run = runAnalyze ({ "--output-dir", out.getFullPathName(), "--format", format, "--jobs", "2",
                                       songs.getFullPathName(), single.getFullPathName() });
        EXPECT_EQ (run.exitCode, 1) << run.output;
        EXPECT_TRUE (run.output.contains ("damaged.wav")) << run.output;
        EXPECT_TRUE (run.output.contains ("3 files done, 1 failed")) << run.output;

        const juce::String extension = juce::String (format) == "midi" ? ".mid" : (juce::String (format) == "chordpro" ? ".cho" : ".musicxml");
        juce::StringArray written;

        for (const auto& f : out.findChildFiles (juce::File::findFiles, true, "*"))
            written.add (f.getRelativePathFrom (out));

        written.sort (false);
        EXPECT_EQ (written, (juce::StringArray { "a" + extension, "c" + extension, "live/b" + extension }))
            << written.joinIntoString (", ");
        EXPECT_GT (out.getChildFile ("live/b" + extension).getSize(), 20);
    }

    EXPECT_TRUE (folder.getChildFile ("charts-chordpro/a.cho").loadFileAsString().contains ("| Am |"));
}

TEST_F (AnalyzeCommand, NoKeyIsNamedWhenNoChordIsHeard)
{
    const auto file = folder.getChildFile ("silence.wav");
    writeWav (file, { std::vector<float> ((size_t) (3.0 * 44100.0)) }, 44100.0);

    const auto json = runAnalyze ({ file.getFullPathName(), "--format", "json" });
    ASSERT_EQ (json.exitCode, 0) << json.output;
    const auto parsed = juce::JSON::parse (json.output);
    EXPECT_TRUE (parsed.hasProperty ("key") && parsed["key"].isVoid()) << json.output; // null
    EXPECT_EQ (parsed["keys"].size(), 0) << json.output;

    const auto chart = runAnalyze ({ file.getFullPathName(), "--format", "chordpro" });
    EXPECT_FALSE (chart.output.contains ("{key")) << chart.output;
    const auto sheet = runAnalyze ({ file.getFullPathName(), "--format", "musicxml" });
    EXPECT_TRUE (sheet.output.contains ("<measure")) << sheet.output;
    EXPECT_FALSE (sheet.output.contains ("<key>")) << sheet.output;

    const auto midiFile = folder.getChildFile ("silence.mid");
    ASSERT_EQ (runAnalyze ({ file.getFullPathName(), "--format", "midi", "--output", midiFile.getFullPathName() }).exitCode, 0);
    juce::MemoryBlock midi;
    ASSERT_TRUE (midiFile.loadFileAsData (midi));
    const juce::uint8 keySignature[] { 0xff, 0x59 };
    EXPECT_EQ (std::search ((const juce::uint8*) midi.begin(), (const juce::uint8*) midi.end(), keySignature, keySignature + 2),
               (const juce::uint8*) midi.end());
}
