#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>
#include <vector>

namespace analyze
{
/** What the tool writes. */
enum class Format
{
    lab,
    text,
    json,
    chordpro,
    midi,
    musicxml
};

/** How the chords are decided. */
enum class Mode
{
    offline, ///< with the whole file in view (the engine's frame scores, decoded after the end)
    live     ///< exactly what the plug-in would have shown while the file played
};

/** The file name extension written for a format in an output folder. */
const char* extensionFor (Format format) noexcept;

/** Exit codes of velloran-analyze. */
enum ExitCode
{
    exitOk = 0,
    exitInputError = 1, ///< an audio file is missing, unreadable, of unknown format or empty; an output cannot be written
    exitUsageError = 2  ///< the command line is wrong: unknown option or parameter, bad value
};

/** One "--param ID=VALUE" as typed; checked against the parameter when it is applied. */
struct ParameterSetting
{
    juce::String id;
    juce::String value;
};

/** The parsed command line. */
struct Options
{
    juce::StringArray inputPaths; ///< files and folders, as given
    juce::String outputPath;      ///< empty: standard output
    juce::String outputDir;       ///< non-empty: one output file per input in this folder
    Format format = Format::lab;
    Mode mode = Mode::offline;
    int jobs = 0; ///< files analysed at once; 0: one per core
    int blockSize = 512;
    bool frames = false;
    bool help = false;
    bool version = false;
    std::vector<ParameterSetting> settings;
};

inline constexpr int kMinBlockSize = 1;
inline constexpr int kMaxBlockSize = 65536;

/** Parses the arguments after the program name. On failure returns nothing and sets error to a
    one-line message. "--help" anywhere wins over everything else, then "--version". */
std::optional<Options> parseArguments (const juce::StringArray& arguments, juce::String& error);

/** Turns a value as the user sees it into the parameter's plain value: for a choice an item text
    (exact, else ignoring case) or an item index; for a number the number in the parameter's unit,
    optionally followed by that unit ("-40 dB"), or the parameter's own word for its lowest value
    ("ohne"). Values outside the range are refused; values between steps snap like a host's. */
std::optional<float> parseParameterValue (const juce::RangedAudioParameter& parameter,
                                          const juce::String& text,
                                          juce::String& error);

/** Applies every setting to the processor's parameters, in order. Fails on an unknown ID or a
    bad value, leaving a one-line message in error. */
bool applySettings (juce::AudioProcessorValueTreeState& parameters,
                    const std::vector<ParameterSetting>& settings,
                    juce::String& error);

/** The usage text printed by --help. */
juce::String helpText();
} // namespace analyze
