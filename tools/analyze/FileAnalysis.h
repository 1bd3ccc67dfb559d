#pragma once

#include "Options.h"

#include "transcription/BarGrid.h"
#include "transcription/WholeFileDecoder.h"

#include "engine/AnalysisTypes.h"
#include "theory/Keys.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <vector>

class VelloranProcessor;

namespace analyze
{
/** Gathers the whole history from repeated getSegments() calls. The processor keeps only the
    newest 256 segments, so a long file is read back while it plays: each call replaces what it
    still holds and keeps what has already scrolled out of the ring. */
class SegmentCollector final
{
public:
    /** Takes in a fresh copy of the history (oldest first). */
    void update (const std::vector<ChordSegment>& latest);

    const std::vector<ChordSegment>& segments() const noexcept { return all; }

private:
    std::vector<ChordSegment> all;
};

/** What one run over a file produced. */
struct AnalysisResult
{
    double sampleRate = 0.0;
    juce::int64 lengthInSamples = 0;
    int numChannels = 0;
    int blockSize = 0;
    juce::String formatName;
    Mode mode = Mode::offline;

    /** The chords in time order (live: the plug-in's history; offline: the decoded segments), times in seconds from the start of the file. */
    std::vector<ChordSegment> segments;

    /** Beats, bars, meter and tempo; no beats when the file has too few chords or beats. */
    bars::Grid grid;

    /** The keys the chords fit best, each from where it begins, the first at 0; one when the
        key does not change. Empty when no chord is heard, and before the bars and keys are
        placed. */
    std::vector<chord::KeySpan> keys;

    /** The key that holds at a time (C major before the keys are placed). */
    chord::Key keyAt (double seconds) const { return keys.empty() ? chord::Key {} : chord::keyAt (keys, seconds); }

    /** With frames wanted: the snapshot after every block that published a new frame. */
    std::vector<DisplaySnapshot> frames;

    /** Set when the file holds less than its header declares: what was analysed instead, one
        line. Empty otherwise. */
    juce::String shortfall;

    double duration() const noexcept { return sampleRate > 0.0 ? (double) lengthInSamples / sampleRate : 0.0; }
};

/** A length as a clock shows it: "m:ss" below an hour, "h:mm:ss" from one on, with up to three
    decimals of a second. */
juce::String clockTime (double seconds, int decimals);

/** Called now and then with the share of the file done (0 to 1) and the file's length in seconds. */
using ProgressCallback = std::function<void (double fraction, double totalSeconds)>;

/** The decoder settings for the processor's current parameters. */
decode::Settings decoderSettings (const VelloranProcessor& processor);

/** Reads the file with the framework's readers, prepares the processor at the file's rate with the
    given block size and feeds it every block through processBlock (mono files on a mono bus, the
    rest as stereo). Live mode collects the processor's history; offline mode hands every analysed
    frame of the same engine to the whole-file decoder and keeps its segments. The published frames
    are kept if asked.

    Only the samples the file really holds are played, however many its header declares; the
    result's length is what was analysed, and `shortfall` says so when that is less.

    Returns false with a one-line message for a file that is missing, unreadable, of unknown format,
    holds no samples, has more channels or a sample size than the readers handle, or cannot be
    read from its start. */
bool analyseFile (VelloranProcessor& processor,
                  const juce::File& file,
                  int blockSize,
                  Mode mode,
                  bool keepFrames,
                  const ProgressCallback& progress,
                  AnalysisResult& result,
                  juce::String& error);
} // namespace analyze
