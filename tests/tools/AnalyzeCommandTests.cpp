#include "AnalyzeCommand.h"

using namespace analyze_test;

TEST_F (AnalyzeCommand, BadInputGivesOneLineErrorAnExitCodeAndLeavesTheOutputAlone)
{
    const auto good = path ("silence.wav");
    writeWav (folder.getChildFile ("silence.wav"), { std::vector<float> (22050) }, 44100.0);
    writeWav (folder.getChildFile ("empty.wav"), { std::vector<float>() }, 44100.0);
    folder.getChildFile ("noise.wav").replaceWithText ("this is not audio at all, whatever the name says\n");
    folder.getChildFile ("sub").createDirectory();

    struct Case
    {
        juce::StringArray arguments;
        int exitCode;
        const char* message;
    };

    const Case cases[] = {
        { { path ("missing.wav") }, 1, "no such file" },
        { { path ("sub") }, 2, "--output-dir" },
        { { good, good }, 2, "need --output-dir" },
        { { "--mode", "hindsight", good }, 2, "unknown mode" },
        { { "--jobs", "0", good }, 2, "--jobs" },
        { { path ("noise.wav") }, 1, "unknown or damaged audio format" },
        { { path ("empty.wav") }, 1, "no audio samples" },
        { { "--param", "pitch=3", good }, 2, "unknown parameter \"pitch\"" },
        { { "--param", "gate=-90", good }, 2, "outside the range" },
        { { "--param", "instrument=Banjo", good }, 2, "not an item of \"instrument\"" },
        { { "--param", "refhz=hoch", good }, 2, "not a number" },
        { { "--param", "gate", good }, 2, "ID=VALUE" },
        { { "--format", "csv", good }, 2, "unknown format \"csv\"" },
        { { "--block", "0", good }, 2, "--block" },
        { { "--loud", good }, 2, "unknown option \"--loud\"" },
        { {}, 2, "no audio file" },
    };

    const auto output = folder.getChildFile ("out.lab");

    for (const auto& c : cases)
    {
        output.replaceWithText ("kept");
        auto arguments = c.arguments;
        arguments.addArray ({ "--output", output.getFullPathName() });

        const auto run = runAnalyze (arguments);
        const auto what = arguments.joinIntoString (" ");
        EXPECT_EQ (run.exitCode, c.exitCode) << what << "\n"
                                             << run.output;
        EXPECT_TRUE (run.output.contains (c.message)) << what << "\n"
                                                      << run.output;
        EXPECT_TRUE (run.output.startsWith ("velloran-analyze: ")) << what << "\n"
                                                                   << run.output;
        EXPECT_EQ (juce::StringArray::fromLines (run.output.trimEnd()).size(), 1) << what << "\n"
                                                                                  << run.output;
        EXPECT_EQ (output.loadFileAsString(), "kept") << what;
    }

    // The same file without the mistakes goes through, silent on standard error.
    const auto run = runAnalyze ({ good, "--output", output.getFullPathName() });
    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_EQ (run.output, "");
    EXPECT_EQ (output.loadFileAsString(), "0.000 0.500 N\n");
}
