#pragma once

// Runs the built velloran-analyze executable the way a user does.

#include "GuitarSynth.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

namespace analyze_test
{
struct Run
{
    int exitCode = -1;
    juce::String output; // standard output and standard error together
};

/** Runs a program and returns its exit code and everything it printed. */
inline Run runProgram (const juce::StringArray& command)
{
    juce::ChildProcess process;
    Run run;

    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return run;

    run.output = process.readAllProcessOutput();
    // The output has ended, so the process is ending; CTest's timeout bounds a hang.
    process.waitForProcessToFinish (-1);
    run.exitCode = (int) process.getExitCode();
    return run;
}

inline Run runAnalyze (const juce::StringArray& arguments)
{
    juce::StringArray command { VELLORAN_ANALYZE_PATH };
    command.addArray (arguments);
    return runProgram (command);
}

/** Writes float WAV data, one vector per channel (empty vectors give a file without samples). */
inline void writeWav (const juce::File& file, const std::vector<std::vector<float>>& channels, double sampleRate)
{
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), sampleRate, (unsigned int) channels.size(), 32, {}, 0));
    ASSERT_NE (writer, nullptr);

    const int length = (int) channels[0].size();
    juce::AudioBuffer<float> buffer ((int) channels.size(), juce::jmax (1, length));

    for (size_t c = 0; c < channels.size(); ++c)
        for (int i = 0; i < length; ++i)
            buffer.setSample ((int) c, i, channels[c][(size_t) i]);

    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (buffer, 0, length));
}

class AnalyzeCommand : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A unique name: CTest runs the tests of this executable as parallel processes.
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("velloran-analyze-test-" + juce::Uuid().toString());
        ASSERT_TRUE (folder.createDirectory());
    }

    void TearDown() override { folder.deleteRecursively(); }

    juce::String path (const char* name) const { return folder.getChildFile (name).getFullPathName(); }

    juce::File folder;
};

struct LabLine
{
    double start;
    double end;
    juce::String label;
};

inline std::vector<LabLine> parseLab (const juce::String& text)
{
    std::vector<LabLine> lines;

    for (const auto& line : juce::StringArray::fromLines (text.trimEnd()))
    {
        const auto fields = juce::StringArray::fromTokens (line, " ", {});
        lines.push_back ({ fields[0].getDoubleValue(), fields[1].getDoubleValue(), fields[2] });
    }

    return lines;
}
/** A song strummed on every beat at 120 beats a minute, the first downbeat at 1 s: G for two
    bars, two bars of silence, then a bar each of C and D, a bar of F then B flat (two beats
    each) and G left to ring. */
inline juce::File writeSong (const juce::File& folder)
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
} // namespace analyze_test
