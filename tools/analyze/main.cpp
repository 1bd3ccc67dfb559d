// velloran-analyze: runs the plug-in's processor over an audio file and writes what it heard.

#include "FileAnalysis.h"
#include "Options.h"
#include "Report.h"

#include "plugin/Processor.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <unistd.h>

namespace
{
constexpr double kProgressMinimumSeconds = 5.0;
constexpr int kProgressBarWidth = 40;

int fail (const juce::String& message, int code)
{
    std::fprintf (stderr, "velloran-analyze: %s\n", message.toRawUTF8());
    return code;
}

/** A one-line bar redrawn in place; only on a terminal and only for files worth waiting for. */
class ProgressBar final
{
public:
    ProgressBar() : enabled (isatty (STDERR_FILENO) == 1) {}

    ~ProgressBar()
    {
        if (shown)
            std::fputs ("\n", stderr);
    }

    void update (double fraction, double totalSeconds)
    {
        if (! enabled || totalSeconds < kProgressMinimumSeconds)
            return;

        const int percent = (int) (fraction * 100.0);

        if (shown && percent == lastPercent)
            return;

        const int filled = (int) (fraction * kProgressBarWidth);
        std::string bar ((size_t) filled, '#');
        bar.append ((size_t) (kProgressBarWidth - filled), '.');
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

bool writeOutput (const std::string& text, const juce::String& path, juce::String& error)
{
    if (path.isEmpty())
    {
        const bool written = std::fwrite (text.data(), 1, text.size(), stdout) == text.size();

        if (! written || std::fflush (stdout) != 0)
        {
            error = "cannot write to standard output";
            return false;
        }

        return true;
    }

    // replaceWithData writes a temporary file and moves it into place, so a failed run never
    // leaves a half-written or emptied output behind.
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (path);

    if (! file.replaceWithData (text.data(), text.size()))
    {
        error = "cannot write \"" + file.getFullPathName() + "\"";
        return false;
    }

    return true;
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

    // The processor's parameter tree wants the framework's message manager; no window is opened.
    juce::ScopedJuceInitialiser_GUI framework;
    VelloranProcessor processor;

    if (! analyze::applySettings (processor.parameters, options->settings, error))
        return fail (error, analyze::exitUsageError);

    const auto input = juce::File::getCurrentWorkingDirectory().getChildFile (options->inputPath);
    analyze::AnalysisResult result;
    bool analysed = false;

    {
        ProgressBar bar;
        analysed = analyze::analyseFile (processor, input, options->blockSize,
                                         options->frames && options->format == analyze::Format::json,
                                         [&bar] (double fraction, double total) { bar.update (fraction, total); },
                                         result, error);
    }

    if (! analysed)
        return fail (error, analyze::exitInputError);

    std::string text;

    switch (options->format)
    {
        case analyze::Format::lab:
            text = analyze::formatLab (result.segments, result.duration());
            break;

        case analyze::Format::text:
        {
            text = analyze::formatText (result.segments, processor.currentSettings().notation);

            if (! text.empty())
                text += "\n";

            break;
        }

        case analyze::Format::json:
            text = analyze::formatJson (result, input.getFullPathName(), analyze::currentSettings (processor.parameters));
            break;
    }

    if (! writeOutput (text, options->outputPath, error))
        return fail (error, analyze::exitInputError);

    return analyze::exitOk;
}
