/*
 * Builds one JSON object from a finished analysis and returns it as text that ends with a newline.
 * The facts about the file and the settings go in first, then the segments and keys, then the
 * beats and frames if there are any. Every node is a juce::DynamicObject made with new and handed
 * to a juce::var, which owns it by reference count, so nothing here is deleted by hand. The tree
 * is complete before it is turned into text, in a single call at the end.
 */
#include "JsonWriter.h"

#include "HarteLabel.h"

#include <cmath>

namespace analyze
{
namespace
{
/** Six decimals are far finer than anything the analysis resolves and keep the frames readable. */
double sixDecimals (double value)
{
    // 0.12345678 becomes 0.123457. Halves round away from zero, so negative levels and cents round
    // the same way as positive ones.
    return std::round (value * 1.0e6) / 1.0e6;
}

// The parameter is a reference to the whole array, so its length is part of the type and the loop
// visits exactly kNumCandidates entries. None is filtered out, whatever its probability.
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

std::string formatJson (const AnalysisResult& result,
                        const juce::String& filePath,
                        const std::vector<SettingRecord>& settings)
{
    auto* root = new juce::DynamicObject();
    // Takes ownership before anything is added. The raw pointer stays usable because this var
    // lives until the return.
    const juce::var rootVar (root);

    root->setProperty ("file", filePath);
    root->setProperty ("mode", result.mode == Mode::live ? "live" : "offline");
    root->setProperty ("format", result.formatName);
    root->setProperty ("sampleRate", result.sampleRate);
    root->setProperty ("channels", result.numChannels);
    root->setProperty ("samples", result.lengthInSamples);
    root->setProperty ("duration", result.duration());
    root->setProperty ("blockSize", result.blockSize);

    auto* settingsObject = new juce::DynamicObject();
    // Attached while still empty: the var refers to the same object, so the entries added below
    // still appear in the output.
    root->setProperty ("settings", juce::var (settingsObject));

    for (const auto& setting : settings)
    {
        auto* entry = new juce::DynamicObject();
        // The steps of every parameter are 0.1 or coarser; four decimals drop the float's noise.
        entry->setProperty ("value", std::round ((double) setting.value * 1.0e4) / 1.0e4);
        entry->setProperty ("text", setting.text);
        // Keyed by id, so a second setting with the same id would replace the first.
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
        // The key is looked up at the segment's start, so a chord held across a key change is
        // spelled in the key it began in.
        const auto key = result.keyAt (seconds (segment.startMs));
        // The symbol's bytes have to be read as UTF-8, because juce::String's plain char
        // constructor expects ASCII.
        symbols->setProperty ("german", juce::String::fromUTF8 (chord::spelledSymbol (segment.chord, segment.bass, chord::German, true, key).c_str()));
        symbols->setProperty ("international", juce::String::fromUTF8 (chord::spelledSymbol (segment.chord, segment.bass, chord::International, true, key).c_str()));
        entry->setProperty ("symbol", juce::var (symbols));
        // harteLabel gets no key, so the root's spelling here is fixed and can differ from the one
        // in the symbols above.
        entry->setProperty ("label", juce::String (harteLabel (segment.chord, segment.bass)));
        segments.add (juce::var (entry));
    }

    root->setProperty ("segments", segments);

    // With no chord heard there is no key.
    root->setProperty ("key", result.keys.empty() ? juce::var() : juce::var (juce::String (chord::keyName (result.keyAt (0.0), chord::International))));
    // With no keys this stays an empty array, while "key" above is null.
    juce::Array<juce::var> keys;

    for (const auto& span : result.keys)
    {
        auto* entry = new juce::DynamicObject();
        entry->setProperty ("time", std::round (span.start * 1000.0) / 1000.0);
        entry->setProperty ("key", juce::String (chord::keyName (span.key, chord::International)));
        keys.add (juce::var (entry));
    }

    root->setProperty ("keys", keys);

    // Without beats, "tempo", "meter" and "beats" are left out altogether, so a reader has to test
    // for their presence.
    if (! result.grid.beats.empty())
    {
        root->setProperty ("tempo", std::round (result.grid.tempo * 10.0) / 10.0);
        root->setProperty ("meter", juce::String (result.grid.meter) + "/4");
        juce::Array<juce::var> beats;

        // Beats before the first downbeat are written too, with bar 0.
        for (const auto& beat : result.grid.beats)
        {
            auto* entry = new juce::DynamicObject();
            entry->setProperty ("time", std::round (beat.time * 1000.0) / 1000.0);
            entry->setProperty ("bar", beat.bar);
            entry->setProperty ("beat", beat.beat);
            beats.add (juce::var (entry));
        }

        root->setProperty ("beats", beats);
    }

    // Left out in the same way when the result holds no frames.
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
