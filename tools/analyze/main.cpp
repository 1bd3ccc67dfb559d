// velloran-analyze: runs the plug-in's processor over audio files and writes what it heard.

#include "FileAnalysis.h"
#include "InputFiles.h"
#include "Options.h"
#include "writers/ChordProWriter.h"
#include "writers/JsonWriter.h"
#include "writers/LabWriter.h"
#include "writers/MidiWriter.h"
#include "writers/MusicXmlWriter.h"
#include "writers/TextWriter.h"

#include "plugin/Processor.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace
{
// A file whose total length is below this gets no bar, even on a terminal; update() compares it
// with the seconds the analysis reports.
constexpr double kProgressMinimumSeconds = 5.0;
constexpr int kProgressBarWidth = 40;

// Hands the code straight back, so a caller can print the reason and leave in one statement. The
// text goes to stderr because stdout may be carrying the rendered result.
int fail (const juce::String& message, int code)
{
    std::fprintf (stderr, "velloran-analyze: %s\n", message.toRawUTF8());
    return code;
}

bool stderrIsTerminal()
{
    return isatty (STDERR_FILENO) == 1;
}

/** A one-line bar redrawn in place; only on a terminal and only for files worth waiting for. */
class ProgressBar final
{
public:
    ProgressBar() : enabled (stderrIsTerminal()) {}

    // Drawing leaves the cursor on the bar's own line, so the line is ended here, but only if
    // something was drawn. main() closes the bar's scope before it prints an error or a shortfall,
    // which then start on a fresh line.
    ~ProgressBar()
    {
        if (shown)
            std::fputs ("\n", stderr);
    }

    void update (double fraction, double totalSeconds)
    {
        if (! enabled || totalSeconds < kProgressMinimumSeconds)
            return;

        // Both casts round down: a fraction of 0.374 shows 37 % and fills 14 of the 40 places
        // (0.374 * 40 = 14.96), leaving 26 dots.
        const int percent = (int) (fraction * 100.0);

        if (shown && percent == lastPercent)
            return;

        const int filled = (int) (fraction * kProgressBarWidth);
        std::string bar ((size_t) filled, '#');
        bar.append ((size_t) (kProgressBarWidth - filled), '.');
        // The bar and the padded number keep the line the same width, so after the carriage return
        // the new text covers the old one completely.
        std::fprintf (stderr, "\r[%s] %3d %%", bar.c_str(), percent);
        std::fflush (stderr);
        shown = true;
        lastPercent = percent;
    }

private:
    const bool enabled;
    bool shown = false;
    int lastPercent = -1;
};

/** Writes the whole text to a temporary file next to the target and renames it into place, so
    a failed or interrupted run never leaves a half-written or emptied output behind. */
bool writeFileWhole (const std::string& bytes, const juce::File& target, juce::String& error)
{
    const auto folder = target.getParentDirectory();

    // Parallel jobs may create the same folder, or one of its parents, at once: the loser's mkdir
    // fails, yet the folder is there or can be made on a second try.
    bool made = folder.isDirectory();

    for (int attempt = 0; attempt < 3 && ! made; ++attempt)
        made = folder.createDirectory().wasOk() || folder.isDirectory();

    if (! made)
    {
        error = "cannot create the folder \"" + folder.getFullPathName() + "\"";
        return false;
    }

    // The temporary file shares the target's folder because rename() cannot move a file between
    // file systems. The process id keeps separate runs apart; the random part does so for the
    // threads of one batch, which share that id.
    const auto temporary = folder.getChildFile ("." + target.getFileName() + ".part-"
                                                + juce::String ((int) getpid()) + "-" + juce::Uuid().toString().substring (0, 8));
    bool written = false;

    if (auto* stream = std::fopen (temporary.getFullPathName().toRawUTF8(), "wb"))
    {
        // Empty text counts as written, since zero bytes asked for equal zero bytes written; the
        // target then becomes an empty file.
        written = std::fwrite (bytes.data(), 1, bytes.size(), stream) == bytes.size();
        // The call stands before "&& written" so that flushing and closing happen even after a
        // short write. A full disk may show up only in these two calls, and the stream has to be
        // closed in either case.
        written = std::fflush (stream) == 0 && written;
        written = std::fclose (stream) == 0 && written;
    }

    if (written && std::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0)
        return true;

    // Reached when opening, writing or renaming failed. The target still has its earlier content,
    // if it had any, and only the partial file is removed.
    temporary.deleteFile();
    error = "cannot write \"" + target.getFullPathName() + "\"";
    return false;
}

bool writeStandardOutput (const std::string& bytes, juce::String& error)
{
    const bool written = std::fwrite (bytes.data(), 1, bytes.size(), stdout) == bytes.size();

    // fwrite() may only have filled the buffer, so an error such as a full disk can first appear
    // at the flush.
    if (! written || std::fflush (stdout) != 0)
    {
        error = "cannot write to standard output";
        return false;
    }

    return true;
}

/** What a finished analysis is written as, in the requested format. */
std::string render (const analyze::Options& options,
                    VelloranProcessor& processor,
                    const analyze::AnalysisResult& result,
                    const juce::File& input)
{
    // Notation, capo and MIDI mode come from the processor and not from options.settings, so the
    // caller must pass the processor on which applySettings() was called.
    const auto settings = processor.currentSettings();
    const auto notation = settings.notation;

    switch (options.format)
    {
        case analyze::Format::lab:
            return analyze::formatLab (result.segments, result.duration());

        case analyze::Format::text:
        {
            auto text = analyze::formatText (result.segments, notation);
            // The line end is added only to real text: a result without any gives zero bytes, not
            // a blank line.
            return text.empty() ? text : text + "\n";
        }

        case analyze::Format::json:
            return analyze::formatJson (result, input.getFullPathName(), analyze::currentSettings (processor.parameters));

        case analyze::Format::chordpro:
            return analyze::formatChordPro (result, input.getFileNameWithoutExtension(),
                                            analyze::currentSettings (processor.parameters), settings.capo);

        case analyze::Format::midi:
            return analyze::formatMidi (result, settings.midiMode);

        case analyze::Format::musicxml:
            return analyze::formatMusicXml (result, input.getFileNameWithoutExtension(), settings.capo);
    }

    return {};
}

//==================================================================================================
// Several files

struct Job
{
    juce::File input;
    juce::File output;
};

// ok becomes true only once the output file is in place; otherwise error holds the reason.
// shortfall is independent of both: it can accompany a success as well as a failed write.
struct Outcome
{
    bool ok = false;
    double audioSeconds = 0.0;
    juce::String error;
    juce::String shortfall;
};

/** Framework objects that assume one thread are built and torn down one at a time. */
std::mutex processorLifetime;

Outcome analyseOne (const analyze::Options& options, const Job& job)
{
    Outcome outcome;
    // The pointer lives outside the locked block, so the lock covers construction only and the
    // long analysis runs alongside other jobs.
    std::unique_ptr<VelloranProcessor> processor;

    {
        const std::lock_guard<std::mutex> lock (processorLifetime);
        processor = std::make_unique<VelloranProcessor>();
    }

    analyze::AnalysisResult result;

    // The settings were checked before any job started, so they apply here.
    if (analyze::applySettings (processor->parameters, options.settings, outcome.error)
        && analyze::analyseFile (*processor, job.input, options.blockSize, options.mode,
                                 options.frames && options.format == analyze::Format::json, nullptr, result, outcome.error))
    {
        // Length and shortfall are stored before the write, so runBatch() can still report the
        // shortfall when the output cannot be written.
        outcome.audioSeconds = result.duration();
        outcome.shortfall = result.shortfall;
        outcome.ok = writeFileWhole (render (options, *processor, result, job.input), job.output, outcome.error);
    }

    // The reset is explicit because locals are destroyed in reverse order: left to the end of the
    // function, the processor would be torn down after this lock had been released.
    const std::lock_guard<std::mutex> lock (processorLifetime);
    processor.reset();
    return outcome;
}

juce::String minutesText (double seconds)
{
    return juce::String (seconds / 60.0, 1) + " min";
}

// Works in three stages: collect the jobs, check their outputs, then run them on several threads.
// The usage errors all return in the first two stages, before any analysis has started or any
// output has been written.
int runBatch (const analyze::Options& options)
{
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto outputDir = cwd.getChildFile (options.outputDir);
    const auto outputDirIdentity = analyze::identityOf (outputDir);
    std::vector<Job> jobs;
    analyze::InputList inputs;
    std::map<juce::String, juce::String> claimed; // output path -> input that writes it
    int failed = 0;

    for (const auto& path : options.inputPaths)
    {
        const auto item = cwd.getChildFile (path);
        std::vector<analyze::FoundFile> found;

        // A folder named on the command line is entered even when it is a link, as find -H does.
        if (item.isDirectory())
        {
            found = analyze::audioFilesIn (item, outputDirIdentity);

            if (found.empty())
                std::fprintf (stderr, "velloran-analyze: no audio files in \"%s\"\n", item.getFullPathName().toRawUTF8());
        }
        else
        {
            // A file named directly is filed under its bare name: music/live/song.wav lands in the
            // output folder itself, without music/live.
            found.push_back ({ item, item.getFileName() });
        }

        for (const auto& [file, relative] : found)
        {
            // The same file reached twice (named twice, or through a link) is analysed once.
            const auto identity = analyze::identityOf (file);

            // This comes before the clash check below; otherwise a file named twice would be
            // reported as clashing with itself.
            if (identity && std::any_of (inputs.begin(), inputs.end(), [&] (const auto& input) { return input.first == *identity; }))
                continue;

            const auto output = outputDir.getChildFile (relative).withFileExtension (analyze::extensionFor (options.format));
            const auto key = output.getFullPathName();

            // The extension is replaced, so song.wav and song.mp3 from one folder claim the same
            // output, as do equally named files given from two folders. The run stops here, since
            // one result would overwrite the other.
            if (const auto clash = claimed.find (key); clash != claimed.end())
                return fail ("\"" + file.getFullPathName() + "\" and \"" + clash->second + "\" would both write \"" + key + "\"",
                             analyze::exitUsageError);

            claimed[key] = file.getFullPathName();
            jobs.push_back ({ file, output });

            if (identity)
                inputs.emplace_back (*identity, file);
        }
    }

    // Every output is checked against every input before the first file is analysed.
    for (const auto& job : jobs)
        if (const auto hazard = analyze::outputHazard (job.output, inputs); hazard.isNotEmpty())
            return fail (hazard, analyze::exitUsageError);

    if (jobs.empty())
        return fail ("no audio files to analyse", analyze::exitInputError);

    const auto started = std::chrono::steady_clock::now();
    // hardware_concurrency() may return 0 when the number is unknown; at least one worker is
    // needed.
    const int cores = (int) std::max (1u, std::thread::hardware_concurrency());
    // There are never more workers than files: 3 files on 8 cores give 3 workers, and a positive
    // jobs option replaces the core count.
    const int workers = std::min ((int) jobs.size(), options.jobs > 0 ? options.jobs : cores);
    const bool terminal = stderrIsTerminal();
    std::atomic<size_t> nextJob { 0 };
    std::mutex reporting;
    int finished = 0;
    double audioSeconds = 0.0;

    auto work = [&] {
        // The atomic increment hands each index to exactly one worker, so a thread that finishes
        // early simply takes the next file. A worker stops at the first index past the end.
        for (size_t index = nextJob++; index < jobs.size(); index = nextJob++)
        {
            const auto jobStarted = std::chrono::steady_clock::now();
            const auto outcome = analyseOne (options, jobs[index]);
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - jobStarted;

            // Taken only after the analysis, so jobs overlap and just the reporting is serialised.
            // It guards finished, failed and audioSeconds, which are plain variables, and keeps
            // one job's lines together.
            const std::lock_guard<std::mutex> lock (reporting);
            ++finished;
            // The number is padded to the width of the total, so the third of 12 files shows as "[
            // 3/12] ".
            const auto counter = "[" + juce::String (finished).paddedLeft (' ', juce::String ((int) jobs.size()).length())
                                 + "/" + juce::String ((int) jobs.size()) + "] ";

            if (outcome.shortfall.isNotEmpty())
                std::fprintf (stderr, "velloran-analyze: %s\n", outcome.shortfall.toRawUTF8());

            if (outcome.ok)
            {
                audioSeconds += outcome.audioSeconds;

                if (terminal)
                    std::fprintf (stderr, "%s%s -> %s (%s audio, %.1f s)\n", counter.toRawUTF8(),
                                  jobs[index].input.getFullPathName().toRawUTF8(),
                                  jobs[index].output.getFullPathName().toRawUTF8(),
                                  minutesText (outcome.audioSeconds).toRawUTF8(), took.count());
            }
            else
            {
                ++failed;
                std::fprintf (stderr, "%sfailed: %s\n", terminal ? counter.toRawUTF8() : "velloran-analyze: ",
                              outcome.error.toRawUTF8());
            }
        }
    };

    std::vector<std::thread> threads;

    // Starts at 1 because the calling thread is a worker too: 4 workers mean 3 new threads, and a
    // single worker means none.
    for (int w = 1; w < workers; ++w)
        threads.emplace_back (work);

    work();

    // The workers use this function's locals by reference, so all must have ended before the
    // totals are read and before the function returns.
    for (auto& thread : threads)
        thread.join();

    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - started;
    std::fprintf (stderr, "velloran-analyze: %d files done, %d failed, %s of audio, %.1f s wall time (%d jobs)\n",
                  (int) jobs.size() - failed, failed, minutesText (audioSeconds).toRawUTF8(), wall.count(), workers);

    // One failed file is enough for the error code, even though the outputs of the others have
    // been written.
    return failed > 0 ? analyze::exitInputError : analyze::exitOk;
}
} // namespace

int main (int argc, char** argv)
{
    juce::StringArray arguments;

    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    juce::String error;
    const auto options = analyze::parseArguments (arguments, error);

    if (! options)
        return fail (error, analyze::exitUsageError);

    if (options->help)
    {
        std::fputs (analyze::helpText().toRawUTF8(), stdout);
        return analyze::exitOk;
    }

    if (options->version)
    {
        std::printf ("velloran-analyze %s\n", VELLORAN_VERSION);
        return analyze::exitOk;
    }

    // The processor's parameter tree wants the framework's message manager; no window is opened.
    juce::ScopedJuceInitialiser_GUI framework;
    // Declared after the framework so that it is destroyed first. In a batch it serves only to
    // check the settings; each job builds its own processor while this framework object stays
    // alive.
    VelloranProcessor processor;

    // Checked once up front, so a wrong value stops the run before any file is touched.
    if (! analyze::applySettings (processor.parameters, options->settings, error))
        return fail (error, analyze::exitUsageError);

    if (options->outputDir.isNotEmpty())
        return runBatch (*options);

    const auto input = juce::File::getCurrentWorkingDirectory().getChildFile (options->inputPaths[0]);

    if (input.isDirectory())
        return fail ("\"" + input.getFullPathName() + "\" is a folder: give --output-dir to analyse the files in it",
                     analyze::exitUsageError);

    // Meaningful only when outputPath is not empty; an empty path sends the result to standard
    // output.
    const auto outputFile = juce::File::getCurrentWorkingDirectory().getChildFile (options->outputPath);

    if (options->outputPath.isNotEmpty())
    {
        analyze::InputList inputs;

        if (const auto identity = analyze::identityOf (input))
            inputs.emplace_back (*identity, input);

        if (const auto hazard = analyze::outputHazard (outputFile, inputs); hazard.isNotEmpty())
            return fail (hazard, analyze::exitUsageError);
    }

    analyze::AnalysisResult result;
    bool analysed = false;

    {
        // Lives only for the analysis; the callback holds a reference to it, and its destructor
        // ends the line.
        ProgressBar bar;
        analysed = analyze::analyseFile (
            processor, input, options->blockSize, options->mode,
            options->frames && options->format == analyze::Format::json,
            [&bar] (double fraction, double total) { bar.update (fraction, total); },
            result, error);
    }

    if (! analysed)
        return fail (error, analyze::exitInputError);

    if (result.shortfall.isNotEmpty())
        std::fprintf (stderr, "velloran-analyze: %s\n", result.shortfall.toRawUTF8());

    const auto bytes = render (*options, processor, result, input);
    const bool written = options->outputPath.isEmpty()
                             ? writeStandardOutput (bytes, error)
                             : writeFileWhole (bytes, outputFile, error);

    return written ? analyze::exitOk : fail (error, analyze::exitInputError);
}
