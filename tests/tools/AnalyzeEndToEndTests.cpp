// The whole chain: a synthesised recording through the built executable and the real engine.

#include "AnalyzeCommand.h"
#include "GuitarSynth.h"

#include <algorithm>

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
        const auto what = juce::String (c.sampleRate) + " Hz, block " + c.block;

        const auto run = runAnalyze ({ file.getFullPathName(), "--block", c.block });
        ASSERT_EQ (run.exitCode, 0) << what << "\n" << run.output;
        const auto lines = parseLab (run.output);

        ASSERT_GE (lines.size(), 4u) << what << "\n" << run.output;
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
            EXPECT_EQ (labelAt (lines, probe.time), probe.label) << what << " at " << probe.time << " s\n" << run.output;

        // Times are analysis-window centres, so a change can show a little before the strum or
        // the damping that causes it; it must show within half a second after it.
        for (const auto& change : { Probe { 0.5, "N" }, Probe { 2.5, "G:maj" }, Probe { 4.0, "N" } })
        {
            const auto next = std::find_if (lines.begin(), lines.end(), [&] (const LabLine& l)
                                            { return l.start >= change.time - 0.25 && l.label != change.label; });
            ASSERT_NE (next, lines.end()) << what << " after " << change.time << " s";
            EXPECT_LE (next->start, change.time + 0.5) << what << " after " << change.time << " s\n" << run.output;
        }

        EXPECT_EQ (lines.back().end, 6.5) << what;

        const auto text = runAnalyze ({ file.getFullPathName(), "--block", c.block, "--format", "text" });
        EXPECT_EQ (text.exitCode, 0) << what;
        EXPECT_EQ (text.output, "| G | C |\n") << what;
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
    const auto held = std::find_if (segments->begin(), segments->end(), [] (const juce::var& segment)
                                    { return (double) segment["start"] <= 1.5 && 1.5 < (double) segment["end"]; });
    ASSERT_NE (held, segments->end());
    const auto& chordSegment = *held;
    EXPECT_EQ ((int) chordSegment["chord"], 10 * 22);
    EXPECT_EQ (chordSegment["label"], juce::var ("Bb:maj"));
    EXPECT_EQ (chordSegment["symbol"]["german"], juce::var ("B"));
    EXPECT_EQ (chordSegment["symbol"]["international"], juce::var ("Bb"));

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
