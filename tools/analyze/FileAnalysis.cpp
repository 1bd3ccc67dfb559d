#include "FileAnalysis.h"
#include "InputFiles.h"

#include "transcription/BeatTracker.h"
#include "transcription/Transcription.h"

#include "plugin/Processor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace analyze
{
void SegmentCollector::update (const std::vector<ChordSegment>& latest)
{
    if (latest.empty())
        return;

    // Segments start at strictly increasing frame times, so everything from the oldest one still
    // in the ring onwards is replaced by the fresh copy (the newest may have grown meanwhile).
    const double oldestKept = latest.front().start;

    while (! all.empty() && all.back().start >= oldestKept)
        all.pop_back();

    all.insert (all.end(), latest.begin(), latest.end());
}

namespace
{
/** Feeds the engine's frames to the decoder while the file plays. */
void feedDecoder (void* context, const chord::FrameReport& report)
{
    decode::Frame frame;
    frame.score = report.score;
    frame.time = report.frameTime;
    frame.attack = report.attack;
    frame.hopCentre = ((double) report.decimatedCount - 0.5 * chord::Analyzer::kHop) / report.decimatedRate;
    frame.bass = report.bassPitchClass;
    frame.levelDb = report.levelDb;
    frame.sounding = report.active;
    frame.halfWindow = 0.5 * report.frameSize / report.decimatedRate;
    static_cast<decode::WholeFileDecoder*> (context)->addFrame (frame);
}

/** Leaves no observer behind in the processor, whichever way the run ends. */
struct ObserverGuard
{
    chord::Analyzer& analyzer;
    ~ObserverGuard()
    {
        analyzer.frameObserver = nullptr;
        analyzer.frameObserverContext = nullptr;
        analyzer.scoresForWholeFile = false;
    }
};

std::unique_ptr<juce::AudioFormatReader> openReader (const juce::File& file, juce::String& error)
{
    if (! file.exists())
    {
        error = "cannot read \"" + file.getFullPathName() + "\": no such file";
        return nullptr;
    }

    if (file.isDirectory())
    {
        error = "cannot read \"" + file.getFullPathName() + "\": it is a folder";
        return nullptr;
    }

    // Opening the stream first separates "cannot be opened" from "not audio we know".
    if (juce::FileInputStream probe (file); ! probe.openedOk())
    {
        error = "cannot read \"" + file.getFullPathName() + "\": " + probe.getStatus().getErrorMessage();
        return nullptr;
    }

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr)
        error = "cannot read \"" + file.getFullPathName()
                + "\": unknown or damaged audio format (WAV, AIFF, FLAC, Ogg Vorbis or MP3 expected)";

    return reader;
}

/** "The header declares 1:00:00, the file holds 0:05; analysed 0:05", with as many decimals
    as it takes to tell the two lengths apart. */
juce::String shortfallNote (const juce::File& file, double declared, double held, bool exact)
{
    int decimals = 0;

    while (decimals < 3 && clockTime (declared, decimals) == clockTime (held, decimals))
        ++decimals;

    const auto heldText = clockTime (held, decimals);
    return "\"" + file.getFullPathName() + "\": the header declares " + clockTime (declared, decimals)
           + (exact ? ", the file holds " : ", the file can hold at most ") + heldText + "; analysed " + heldText;
}
} // namespace

juce::String clockTime (double seconds, int decimals)
{
    // Beyond any real recording (a damaged header's rate and length), and within 64 bits below.
    const double clamped = juce::jlimit (0.0, 1.0e12, seconds);
    const juce::int64 scale = decimals <= 0 ? 1 : decimals == 1 ? 10 : decimals == 2 ? 100 : 1000;
    const auto units = (juce::int64) std::llround (clamped * (double) scale);
    const auto whole = units / scale;
    juce::String text;

    if (whole >= 3600)
        text << juce::String (whole / 3600) << ":" << juce::String ((whole / 60) % 60).paddedLeft ('0', 2);
    else
        text << juce::String (whole / 60);

    text << ":" << juce::String (whole % 60).paddedLeft ('0', 2);

    if (scale > 1)
        text << "." << juce::String (units % scale).paddedLeft ('0', juce::jmin (decimals, 3));

    return text;
}

decode::Settings decoderSettings (const VelloranProcessor& processor)
{
    decode::Settings settings;
    settings.slash = processor.currentSettings().showsSlashChords();
    return settings;
}

bool analyseFile (VelloranProcessor& processor,
                  const juce::File& file,
                  int blockSize,
                  Mode mode,
                  bool keepFrames,
                  const ProgressCallback& progress,
                  AnalysisResult& result,
                  juce::String& error)
{
    const auto reader = openReader (file, error);

    if (reader == nullptr)
        return false;

    if (reader->lengthInSamples <= 0 || reader->numChannels == 0)
    {
        error = "\"" + file.getFullPathName() + "\" holds no audio samples";
        return false;
    }

    error = unsupportedLayout (*reader, file);

    if (error.isNotEmpty())
        return false;

    if (! (reader->sampleRate > 0.0))
    {
        error = "\"" + file.getFullPathName() + "\" has no valid sample rate";
        return false;
    }

    // Only what the file holds is played: a header may declare far more than was ever written.
    auto held = samplesHeld (*reader, file);

    if (held.samples <= 0)
    {
        const double declared = (double) reader->lengthInSamples / reader->sampleRate;
        error = "\"" + file.getFullPathName() + "\" holds no audio samples (the header declares "
                + clockTime (declared, declared < 1.0 ? 3 : 0) + ")";
        return false;
    }

    result = {};
    result.sampleRate = reader->sampleRate;
    result.lengthInSamples = held.samples;
    result.numChannels = (int) reader->numChannels;
    result.blockSize = blockSize;
    result.formatName = reader->getFormatName();
    result.mode = mode;

    // A mono file goes to a mono track; everything else is played as stereo, as a host would do
    // with the first two channels of a wider file on a stereo track.
    const auto channelSet = reader->numChannels == 1 ? juce::AudioChannelSet::mono()
                                                     : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (channelSet);
    layout.outputBuses.add (channelSet);

    if (! processor.setBusesLayout (layout))
    {
        error = "the processor refused a " + channelSet.getDescription() + " layout";
        return false;
    }

    const int channels = channelSet.size();
    const int readChannels = juce::jmin (channels, (int) reader->numChannels);

    processor.setRateAndBufferSizeDetails (reader->sampleRate, blockSize);
    processor.prepareToPlay (reader->sampleRate, blockSize);

    const bool offline = mode == Mode::offline;
    decode::WholeFileDecoder decoder (decoderSettings (processor));
    ObserverGuard guard { processor.analyzer };

    if (offline)
    {
        processor.analyzer.frameObserver = feedDecoder;
        processor.analyzer.frameObserverContext = &decoder;
        processor.analyzer.scoresForWholeFile = true;
    }

    juce::AudioBuffer<float> buffer (channels, blockSize);
    std::vector<float> mono ((size_t) blockSize);
    transcription::BeatTracker beatTracker (reader->sampleRate);
    juce::MidiBuffer midi;
    SegmentCollector collector;
    double lastFrameTime = -1.0;
    double lastReported = -1.0;

    for (juce::int64 position = 0; position < result.lengthInSamples; position += blockSize)
    {
        const int count = (int) juce::jmin ((juce::int64) blockSize, result.lengthInSamples - position);

        buffer.clear();

        if (! reader->read (buffer.getArrayOfWritePointers(), readChannels, position, count))
        {
            if (position == 0)
            {
                error = "reading \"" + file.getFullPathName() + "\" failed at sample 0";
                return false;
            }

            // A decoder that runs out of frames before the declared end: the file ends here.
            result.lengthInSamples = position;
            held = { position, true };
            break;
        }

        // The beat tracker hears the mix before the processor sees (and passes on) the block.
        for (int i = 0; i < count; ++i)
        {
            float sum = 0.0f;

            for (int channel = 0; channel < readChannels; ++channel)
                sum += buffer.getSample (channel, i);

            mono[(size_t) i] = sum / (float) readChannels;
        }

        beatTracker.process (mono.data(), count);

        // The last block is shorter, as a host's can be; the view keeps the buffer's own memory.
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), channels, count);
        midi.clear();
        processor.processBlock (block, midi);

        // Reading the ring every block keeps up even with the shortest segments (one frame each).
        if (! offline)
            collector.update (processor.getSegments());

        if (keepFrames)
        {
            const auto snapshot = processor.getSnapshot();

            if (snapshot.snapshotTime > lastFrameTime)
            {
                lastFrameTime = snapshot.snapshotTime;
                result.frames.push_back (snapshot);
            }
        }

        if (progress != nullptr)
        {
            const double done = (double) (position + count) / (double) result.lengthInSamples;

            if (done - lastReported >= 0.005 || position + count >= result.lengthInSamples)
            {
                lastReported = done;
                progress (done, result.duration());
            }
        }
    }

    processor.releaseResources();

    if (result.lengthInSamples < reader->lengthInSamples)
        result.shortfall = shortfallNote (file, (double) reader->lengthInSamples / reader->sampleRate,
                                          result.duration(), held.exact);

    if (offline)
    {
        for (const auto& segment : decoder.finish (result.duration()))
            result.segments.push_back ({ segment.start, segment.end, segment.chord, segment.bass });
    }
    else
    {
        result.segments = collector.segments();
    }

    auto placed = transcription::placeBarsAndKey (result.segments, result.duration(), beatTracker);
    result.grid = std::move (placed.grid);
    result.keys = std::move (placed.keys);

    return true;
}
} // namespace analyze
