// The charts velloran-analyze writes, opened by the programs musicians open them with: a MIDI
// file reader (python3-mido), Debian's ChordPro printer (chordii), a web chord-sheet parser
// (chordsheetjs, installed by velloran.sh from tests/tools/chordsheet) and a notation program
// (MuseScore 3, headless).

#include "AnalyzeCommand.h"

#include <algorithm>

using namespace analyze_test;

namespace
{
/** Start times (seconds) of the chords of a lab text, no-chord lines left out. */
std::vector<double> chordStarts (const juce::String& lab)
{
    std::vector<double> starts;

    for (const auto& line : parseLab (lab))
        if (line.label != "N")
            starts.push_back (line.start);

    return starts;
}

double nearest (const std::vector<double>& times, double time)
{
    double best = 1.0e9;

    for (const double t : times)
        best = std::min (best, std::abs (t - time));

    return best;
}
} // namespace

TEST_F (AnalyzeCommand, MidiFileIsInStepWithTheRecordingAndItsBarLinesFallOnTheDownbeats)
{
    // A second of silence before the first downbeat, then chords on the beats at 120 a minute.
    const auto file = writeSong (folder);
    const auto lab = runAnalyze ({ file.getFullPathName() });
    const auto json = runAnalyze ({ file.getFullPathName(), "--format", "json" });
    ASSERT_EQ (lab.exitCode, 0) << lab.output;
    ASSERT_EQ (json.exitCode, 0) << json.output;

    std::vector<double> downbeats;

    const auto parsed = juce::JSON::parse (json.output);
    ASSERT_TRUE (parsed["beats"].isArray()) << json.output;

    for (const auto& beat : *parsed["beats"].getArray())
        if ((int) beat["beat"] == 1)
            downbeats.push_back ((double) beat["time"]);

    ASSERT_GE (downbeats.size(), 6u) << json.output;
    const auto starts = chordStarts (lab.output);

    // The reader turns ticks into seconds through the file's own tempo map, as a sequencer does.
    const char* reader = "import sys, mido\n"
                         "m = mido.MidiFile(sys.argv[1])\n"
                         "print('file', m.type, m.ticks_per_beat, len(m.tracks))\n"
                         "tempos, meters, end = [(0, 500000)], [], 0\n"
                         "for track in m.tracks:\n"
                         "    t = 0\n"
                         "    for msg in track:\n"
                         "        t += msg.time\n"
                         "        end = max(end, t)\n"
                         "        if msg.type == 'set_tempo': tempos.append((t, msg.tempo))\n"
                         "        if msg.type == 'time_signature': meters.append((t, msg.numerator, msg.denominator)); print('meter', t, msg.numerator, msg.denominator, msg.clocks_per_click, msg.notated_32nd_notes_per_beat)\n"
                         "        if msg.type == 'key_signature': print('key', t, msg.key)\n"
                         "        if msg.type == 'note_on' and msg.velocity > 0: print('on', t, msg.note, msg.velocity, msg.channel)\n"
                         "tempos.sort(key=lambda x: x[0])\n"
                         "def seconds(tick):\n"
                         "    s, at, tempo = 0.0, 0, 500000\n"
                         "    for t, value in tempos:\n"
                         "        if t > tick: break\n"
                         "        s += mido.tick2second(t - at, m.ticks_per_beat, tempo); at, tempo = t, value\n"
                         "    return s + mido.tick2second(tick - at, m.ticks_per_beat, tempo)\n"
                         "t = 0\n"
                         "while t < end:\n"
                         "    length = [4 * n * m.ticks_per_beat // d for tick, n, d in meters if tick <= t][-1]\n"
                         "    print('bar', seconds(t)); t += length\n"
                         "t = 0\n"
                         "for msg in m:\n"
                         "    t += msg.time\n"
                         "    if msg.type == 'note_on' and msg.velocity > 0: print('sounds', t)\n";

    for (const auto mode : { 0, 2 })
    {
        const auto midiFile = folder.getChildFile ("chart.mid");
        const auto run = runAnalyze ({ file.getFullPathName(), "--format", "midi", "--output", midiFile.getFullPathName(),
                                       "--param", "midiout=" + juce::String (mode) });
        ASSERT_EQ (run.exitCode, 0) << run.output;

        const auto read = runProgram ({ "/usr/bin/python3", "-c", reader, midiFile.getFullPathName() });
        ASSERT_EQ (read.exitCode, 0) << read.output;
        const auto lines = juce::StringArray::fromLines (read.output.trimEnd());
        EXPECT_EQ (lines[0], "file 1 480 2") << read.output;
        EXPECT_TRUE (lines.contains ("key 0 G")) << read.output;

        std::vector<double> sounds, bars;

        for (const auto& line : lines)
        {
            const auto fields = juce::StringArray::fromTokens (line, " ", "");

            if (fields[0] == "sounds")
                sounds.push_back (fields[1].getDoubleValue());
            else if (fields[0] == "bar")
                bars.push_back (fields[1].getDoubleValue());
            else if (fields[0] == "meter")
                EXPECT_EQ (fields[4] + " " + fields[5], juce::String (96 / fields[3].getIntValue()) + " 8") << line; // a click a beat
            else if (fields[0] == "on")
                EXPECT_EQ (fields[3] + " " + fields[4], "96 0") << line; // velocity 96, channel 1
        }

        // Every chord sounds within 10 ms of its time in the recording, and nothing else sounds.
        for (const double start : starts)
            EXPECT_LE (nearest (sounds, start), 0.010) << "the chord at " << start << " s\n"
                                                       << read.output;

        for (const double sound : sounds)
            EXPECT_LE (nearest (starts, sound), 0.010) << "a note at " << sound << " s\n"
                                                       << read.output;

        // The bars start with the file; from the first downbeat on, a bar line on every downbeat.
        ASSERT_FALSE (bars.empty());
        EXPECT_EQ (bars.front(), 0.0);

        for (const double downbeat : downbeats)
            EXPECT_LE (nearest (bars, downbeat), 0.026) << "the downbeat at " << downbeat << " s\n"
                                                        << read.output;

        for (const double bar : bars)
            if (bar > downbeats.front() - 0.026 && bar < downbeats.back() + 0.026)
                EXPECT_LE (nearest (downbeats, bar), 0.026) << "the bar line at " << bar << " s\n"
                                                            << read.output;
    }
}

TEST_F (AnalyzeCommand, ChordProChartPrintsInChordiiAndTransposesInAWebChordSheetParser)
{
    const auto file = writeSong (folder);

    // With and without a capo: a capo changes every name and grip.
    for (const char* capo : { "0", "2" })
    {
        const auto chart = folder.getChildFile ("chart.cho");
        const auto run = runAnalyze ({ file.getFullPathName(), "--format", "chordpro", "--output", chart.getFullPathName(),
                                       "--param", juce::String ("capo=") + capo });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        const auto text = chart.loadFileAsString();

        // chordii warns of nothing but the directives it is too old to know, and draws a diagram
        // for every chord: none is undefined.
        const auto printed = folder.getChildFile ("chart.ps");
        const auto chordii = runProgram ({ "chordii", "-o", printed.getFullPathName(), chart.getFullPathName() });
        EXPECT_EQ (chordii.exitCode, 0) << chordii.output;
        EXPECT_GT (printed.getSize(), 1000) << chordii.output;

        for (const auto& line : juce::StringArray::fromLines (chordii.output))
        {
            if (! line.startsWith ("WARNING"))
                continue;

            const auto directive = line.fromFirstOccurrenceOf ("[", false, false).upToFirstOccurrenceOf ("]", false, false);
            EXPECT_TRUE (line.contains ("Invalid Directive")
                         && juce::StringArray ({ "key", "tempo", "time", "capo", "start_of_grid", "end_of_grid" }).contains (directive))
                << line << "\n"
                << text;
        }

        // chordsheetjs parses the chart, transposes it by two semitones and keeps every chord
        // (two semitones up, same kind and bass) and every bar.
        const auto parsed = runProgram ({ "node", VELLORAN_CHORDSHEET_DIR "/check.js", chart.getFullPathName() });
        EXPECT_EQ (parsed.exitCode, 0) << parsed.output << "\n"
                                       << text << "\n(node_modules missing? run: cd tests/tools/chordsheet && npm ci)";
    }
}

TEST_F (AnalyzeCommand, MusicXmlLeadSheetOpensInMuseScoreWithAChordSymbolPerChord)
{
    const auto file = writeSong (folder);
    const auto sheet = folder.getChildFile ("Mein Lied.musicxml");
    const auto run = runAnalyze ({ file.getFullPathName(), "--format", "musicxml", "--output", sheet.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    // The notation program converts it to a page without a window.
    const auto pdf = folder.getChildFile ("sheet.pdf");
    const auto converted = runProgram ({ "/usr/bin/env", "QT_QPA_PLATFORM=offscreen", "mscore3", "-o", pdf.getFullPathName(), sheet.getFullPathName() });
    ASSERT_EQ (converted.exitCode, 0) << converted.output;
    ASSERT_TRUE (pdf.existsAsFile()) << converted.output;
    EXPECT_FALSE (converted.output.containsIgnoreCase ("error")) << converted.output;

    // The page names every chord once where it starts, in the order they are played; the
    // program writes flats and sharps as signs.
    const auto page = runProgram ({ "pdftotext", pdf.getFullPathName(), "-" });
    ASSERT_EQ (page.exitCode, 0) << page.output;
    const auto text = page.output.replace (juce::String::fromUTF8 ("\xe2\x99\xad"), "b").replace (juce::String::fromUTF8 ("\xe2\x99\xaf"), "#");
    EXPECT_TRUE (text.contains ("Mein Lied")) << text;
    juce::StringArray symbols;

    for (const auto& token : juce::StringArray::fromTokens (text, " \n", ""))
        if (juce::StringArray ({ "G", "C", "D", "F", "Bb" }).contains (token))
            symbols.add (token);

    EXPECT_EQ (symbols, juce::StringArray ({ "G", "C", "D", "F", "Bb", "G" })) << text;
}
