/*
 * Runs the built executable with good and bad command lines and checks its exit code, its message
 * and the files it touches. Each test fills the fixture's temporary folder with small inputs, then
 * passes a table of argument lists to runAnalyze, which returns both output streams as one string.
 * The first test covers rejected options and unreadable input, the second covers paths that reach
 * the same file through links, dots or nested folders. The links are made with symlink(), so a
 * POSIX system is needed.
 */
#include "AnalyzeCommand.h"

#include <map>
#include <unistd.h>

using namespace analyze_test;

TEST_F (AnalyzeCommand, BadInputGivesOneLineErrorAnExitCodeAndLeavesTheOutputAlone)
{
    const auto good = path ("silence.wav");
    // 22050 samples at 44100 Hz last 0.5 s, the end time expected in the last check of this test.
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

    // Exit code 2 marks a command line that cannot be used, 1 an input that cannot be read. Rows
    // about an option pass the good file, so the option is their only mistake.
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
        // Written afresh for each row, so a row that spoils the file does not make later ones
        // fail.
        output.replaceWithText ("kept");
        auto arguments = c.arguments;
        // Each row names an output file, so the row with two inputs asks for one file to hold both
        // and is told to use --output-dir.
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
    // The output file still holds "kept" from the loop, so the good run has to replace it as well
    // as succeed.
    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_EQ (run.output, "");
    EXPECT_EQ (output.loadFileAsString(), "0.000 0.500 N\n");
}

TEST_F (AnalyzeCommand, NeverWritesOverAnInputAndWalksFoldersWithoutFollowingLinkedFolders)
{
    // songs/a.wav, songs/sub/b.wav, songs/sub/loop -> .. (a link loop), songs/again.wav -> a.wav,
    // songs/outside.wav -> ../c.wav, c.wav, take.lab (a WAV under a text extension), other.wav.
    const auto songs = folder.getChildFile ("songs");
    ASSERT_TRUE (songs.getChildFile ("sub").createDirectory());
    const std::vector<float> silence (8820);

    for (const char* name : { "songs/a.wav", "songs/sub/b.wav", "c.wav", "take.lab", "other.wav" })
        writeWav (folder.getChildFile (name), { silence }, 44100.0);

    // Relative links, as people make them.
    for (const auto& [target, link] : { std::pair { "..", "songs/sub/loop" }, std::pair { "a.wav", "songs/again.wav" },
                                        std::pair { "../c.wav", "songs/outside.wav" }, std::pair { "c.wav", "c-link.wav" } })
        ASSERT_EQ (::symlink (target, folder.getChildFile (link).getFullPathName().toRawUTF8()), 0) << link;

    std::map<juce::String, juce::MemoryBlock> before;

    // Taken before the first run, to compare with after each row. Not following links keeps the
    // search out of songs/sub/loop, which leads back to songs.
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no))
        file.loadFileAsData (before[file.getFullPathName()]);

    struct Case
    {
        const char* what;
        juce::StringArray arguments; // "@" stands for the test's folder
        int exitCode;
        const char* message;       // in the one line printed
        // The rows that write to songs/charts leave this empty; their files are checked after the
        // loop.
        juce::StringArray written; // below out/, for --output-dir runs
    };

    // Files are told apart by where a path leads, not by its text. The folder songs offers four
    // recordings, but again.wav leads to a.wav, so 3 are done; c.wav given in three ways counts
    // once. With @ as output folder, the chart of take.lab would be take.lab itself. An existing
    // recording is refused as output, while new.wav does not exist yet and is allowed. The last
    // two rows must stay in order: the second finds the first one's charts inside its input
    // folder.
    const Case cases[] = {
        { "output is the input", { "@/c.wav", "--output", "@/c.wav" }, 2, "it is the input", {} },
        { "same file through ./ and ..", { "@/c.wav", "--output", "@/songs/../././c.wav" }, 2, "it is the input", {} },
        { "output is a link to the input", { "@/c.wav", "--output", "@/c-link.wav" }, 2, "it is the input", {} },
        { "input is a link to the output", { "@/c-link.wav", "--output", "@/c.wav" }, 2, "it is the input", {} },
        { "output over another recording", { "@/c.wav", "--format", "midi", "--output", "@/other.wav" }, 2, "audio file", {} },
        { "a new name with an audio extension", { "@/c.wav", "--output", "@/new.wav" }, 0, "", {} },
        { "batch output is an input", { "--output-dir", "@", "@/take.lab" }, 2, "it is the input", {} },
        { "a link loop, linked files", { "--output-dir", "@/out", "@/songs" }, 0, "3 files done, 0 failed", { "a.lab", "outside.lab", "sub/b.lab" } },
        { "the same file given twice", { "--output-dir", "@/out", "@/c.wav", "@/songs/../c.wav", "@/c-link.wav" }, 0, "1 files done, 0 failed", { "c.lab" } },
        { "output folder inside the input folder", { "--output-dir", "@/songs/charts", "@/songs" }, 0, "3 files done, 0 failed", {} },
        { "the same, run again", { "--output-dir", "@/songs/charts", "@/songs" }, 0, "3 files done, 0 failed", {} },
    };

    const auto out = folder.getChildFile ("out");

    for (const auto& c : cases)
    {
        // Only out/ is cleared. The folder songs/charts stays, so the last row runs with the
        // charts of the row before in place.
        out.deleteRecursively();
        juce::StringArray arguments;

        for (const auto& argument : c.arguments)
            arguments.add (argument.replace ("@", folder.getFullPathName()));

        const auto run = runAnalyze (arguments);
        EXPECT_EQ (run.exitCode, c.exitCode) << c.what << "\n"
                                             << run.output;
        EXPECT_TRUE (run.output.contains (c.message)) << c.what << "\n"
                                                      << run.output;
        // A good single-file run prints nothing and a batch prints its summary, so no line or one
        // line is right.
        EXPECT_LE (juce::StringArray::fromLines (run.output.trimEnd()).size(), 1) << c.what << "\n"
                                                                                  << run.output;

        juce::StringArray written;

        for (const auto& file : out.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no))
            written.add (file.getRelativePathFrom (out));

        // A folder search promises no order, so the names are sorted to match the sorted lists in
        // the table.
        written.sort (false);
        EXPECT_EQ (written, c.written) << c.what;

        for (const auto& [path, bytes] : before)
        {
            juce::MemoryBlock now;
            // A file that has gone missing fails to load and so counts as changed too.
            EXPECT_TRUE (juce::File (path).loadFileAsData (now) && now == bytes) << c.what << ": " << path << " changed";
        }
    }

    // The output folder inside the input folder holds the charts of the three files, nothing nested.
    juce::StringArray charts;

    for (const auto& file : songs.getChildFile ("charts").findChildFiles (juce::File::findFiles, true, "*"))
        charts.add (file.getRelativePathFrom (songs.getChildFile ("charts")));

    charts.sort (false);
    EXPECT_EQ (charts, (juce::StringArray { "a.lab", "outside.lab", "sub/b.lab" }));
    // The extension does not choose the format: new.wav holds label text, ending at 8820 / 44100 =
    // 0.2 s.
    EXPECT_EQ (folder.getChildFile ("new.wav").loadFileAsString(), "0.000 0.200 N\n");
}
