#include "Report.h"

#include "HarteLabel.h"

#include "plugin/Parameters.h"
#include "text/CopyText.h"

#include <cmath>
#include <cstdio>

namespace analyze
{
namespace
{
constexpr double kMillisecondsPerSecond = 1000.0;

juce::int64 toMilliseconds (double seconds)
{
    return (juce::int64) std::llround (seconds * kMillisecondsPerSecond);
}

std::string secondsText (juce::int64 milliseconds)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%lld.%03lld", (long long) (milliseconds / 1000), (long long) (milliseconds % 1000));
    return text;
}

double seconds (juce::int64 milliseconds)
{
    return (double) milliseconds / kMillisecondsPerSecond;
}

/** Six decimals are far finer than anything the analysis resolves and keep the frames readable. */
double sixDecimals (double value)
{
    return std::round (value * 1.0e6) / 1.0e6;
}

juce::var candidateList (const ChordCandidate (&candidates)[kNumCandidates])
{
    juce::Array<juce::var> list;

    for (const auto& candidate : candidates)
    {
        auto* entry = new juce::DynamicObject();
        entry->setProperty ("index", candidate.index);
        entry->setProperty ("probability", sixDecimals (candidate.probability));
        list.add (juce::var (entry));
    }

    return list;
}
} // namespace

std::vector<SettingRecord> currentSettings (juce::AudioProcessorValueTreeState& parameters)
{
    std::vector<SettingRecord> settings;

    for (const auto* id : params::kAllIds)
    {
        if (auto* parameter = parameters.getParameter (id))
        {
            settings.push_back ({ id,
                                  parameter->convertFrom0to1 (parameter->getValue()),
                                  parameter->getCurrentValueAsText() });
        }
    }

    return settings;
}

std::vector<TimedSegment> contiguousSegments (const std::vector<ChordSegment>& history, double duration)
{
    const auto endMs = toMilliseconds (duration);
    std::vector<TimedSegment> timed;

    for (const auto& segment : history)
    {
        const auto startMs = juce::jlimit ((juce::int64) 0, endMs, toMilliseconds (segment.start));
        const int chordIndex = chord::isValid (segment.chord) ? segment.chord : chord::kNoChord;

        if (timed.empty() && startMs > 0)
        {
            // Nothing was decided before the first frame: no chord, unless the history itself
            // opens with no chord, which then simply reaches back to the start.
            if (chordIndex == chord::kNoChord)
            {
                timed.push_back ({ 0, 0, chordIndex, segment.bass });
                continue;
            }

            timed.push_back ({ 0, 0, chord::kNoChord, -1 });
        }

        timed.push_back ({ startMs, 0, chordIndex, segment.bass });
    }

    if (timed.empty())
        timed.push_back ({ 0, 0, chord::kNoChord, -1 });

    for (size_t i = 0; i < timed.size(); ++i)
        timed[i].endMs = i + 1 < timed.size() ? timed[i + 1].startMs : endMs;

    std::vector<TimedSegment> kept;

    for (const auto& segment : timed)
        if (segment.endMs > segment.startMs)
            kept.push_back (segment);

    return kept;
}

std::string formatLab (const std::vector<ChordSegment>& history, double duration)
{
    std::string text;

    for (const auto& segment : contiguousSegments (history, duration))
    {
        text += secondsText (segment.startMs) + " " + secondsText (segment.endMs) + " "
                + harteLabel (segment.chord, segment.bass) + "\n";
    }

    return text;
}

std::string formatText (const std::vector<ChordSegment>& history, chord::Notation notation)
{
    // The copy button's own function, so the file and the clipboard never disagree.
    return progressionText (history, notation);
}

std::string formatJson (const AnalysisResult& result,
                        const juce::String& filePath,
                        const std::vector<SettingRecord>& settings)
{
    auto* root = new juce::DynamicObject();
    const juce::var rootVar (root);

    root->setProperty ("file", filePath);
    root->setProperty ("format", result.formatName);
    root->setProperty ("sampleRate", result.sampleRate);
    root->setProperty ("channels", result.numChannels);
    root->setProperty ("samples", result.lengthInSamples);
    root->setProperty ("duration", result.duration());
    root->setProperty ("blockSize", result.blockSize);

    auto* settingsObject = new juce::DynamicObject();
    root->setProperty ("settings", juce::var (settingsObject));

    for (const auto& setting : settings)
    {
        auto* entry = new juce::DynamicObject();
        // The steps of every parameter are 0.1 or coarser; four decimals drop the float's noise.
        entry->setProperty ("value", std::round ((double) setting.value * 1.0e4) / 1.0e4);
        entry->setProperty ("text", setting.text);
        settingsObject->setProperty (setting.id, juce::var (entry));
    }

    juce::Array<juce::var> segments;

    for (const auto& segment : contiguousSegments (result.segments, result.duration()))
    {
        auto* entry = new juce::DynamicObject();
        entry->setProperty ("start", seconds (segment.startMs));
        entry->setProperty ("end", seconds (segment.endMs));
        entry->setProperty ("chord", segment.chord);
        entry->setProperty ("bass", segment.bass);

        auto* symbols = new juce::DynamicObject();
        symbols->setProperty ("german", juce::String::fromUTF8 (chord::symbol (segment.chord, segment.bass, chord::German, true).c_str()));
        symbols->setProperty ("international", juce::String::fromUTF8 (chord::symbol (segment.chord, segment.bass, chord::International, true).c_str()));
        entry->setProperty ("symbol", juce::var (symbols));
        entry->setProperty ("label", juce::String (harteLabel (segment.chord, segment.bass)));
        segments.add (juce::var (entry));
    }

    root->setProperty ("segments", segments);

    if (! result.frames.empty())
    {
        juce::Array<juce::var> frames;

        for (const auto& frame : result.frames)
        {
            auto* entry = new juce::DynamicObject();
            entry->setProperty ("time", sixDecimals (frame.frameTime));
            entry->setProperty ("chordState", frame.chordState);
            entry->setProperty ("confidence", sixDecimals (frame.chordConfidence));
            entry->setProperty ("candidates", candidateList (frame.candidates));
            entry->setProperty ("tuningCents", sixDecimals (frame.tuningCents));
            entry->setProperty ("levelDb", sixDecimals (frame.levelDb));
            entry->setProperty ("aboveGate", frame.aboveGate);
            entry->setProperty ("currentChord", frame.currentChord);
            entry->setProperty ("currentBass", frame.currentBass);
            frames.add (juce::var (entry));
        }

        root->setProperty ("frames", frames);
    }

    return (juce::JSON::toString (rootVar) + "\n").toStdString();
}
} // namespace analyze
