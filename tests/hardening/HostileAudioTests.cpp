// Signals no guitar makes, handed over the way a faulty host or upstream plug-in might: the
// processor must stay allocation-free, keep every published value finite and in range, pass the
// audio through untouched, and recognise the next real chord afterwards.

#include "common/AllocationCounter.h"
#include "common/GuitarSynth.h"
#include "common/ProcessorTestSupport.h"
#include "common/SnapshotInvariants.h"
#include "plugin/Processor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>

namespace
{
// Plays synthetic signals through a real processor, then checks its health and usually whether it
// still recognises a clean G major strum. Constructing a Host prepares the processor; feed gathers
// allocations, pass-through and the first broken snapshot, and expectHealthy reports them.
// recognise does not prepare the processor again, so the strum meets whatever state the earlier
// signal left behind, which makes it a test of recovery.
constexpr int kGMajor = 7 * 22;
// Chord numbers are root * 22 + type, with the root in semitones above C: A minor is 9 * 22 + 1 =
// 199. The twelve roots fill 0 to 263, and the tests expect 264 when there is no current chord.
constexpr int kAMinor = 9 * 22 + 1;

/** Drives one processor like a host: fixed channel count, blocks of a given size, a pre-sized
    MIDI buffer; checks pass-through, allocation and the published values after every block. */
class Host
{
public:
    Host (double rate, int preparedBlock, int channels = 2)
        : sampleRate (rate), prepared (preparedBlock), numChannels (channels)
    {
        processor = testsupport::makeProcessor (channels);
        EXPECT_EQ (processor->getTotalNumInputChannels(), channels);
        midi.ensureSize (8192);
        prepare (rate, preparedBlock);
    }

    // Keeps the same processor and leaves allocations, passThrough and firstBroken as they are, so
    // a fault seen at one rate still fails a check made after a later preparation.
    void prepare (double rate, int preparedBlock)
    {
        sampleRate = rate;
        prepared = preparedBlock;
        processor->setPlayConfigDetails (numChannels, numChannels, rate, preparedBlock);
        processor->prepareToPlay (rate, preparedBlock);
    }

    /** Feeds the samples in blocks of blockSize (default: the prepared size). The optional hook
        runs before every block (parameter changes). */
    void feed (const std::vector<float>& samples, int blockSize = 0,
               const std::function<void (int block)>& beforeBlock = {})
    {
        const int n = blockSize > 0 ? blockSize : prepared;
        juce::AudioBuffer<float> buffer (numChannels, n);
        juce::AudioBuffer<float> input (numChannels, n);
        int blockIndex = 0;

        // The last block may be shorter than the others: 144000 samples in blocks of 512 give 281
        // full blocks and one of 128.
        for (size_t start = 0; start < samples.size(); start += (size_t) n, ++blockIndex)
        {
            const int len = (int) std::min ((size_t) n, samples.size() - start);
            buffer.setSize (numChannels, len, false, false, true);
            input.setSize (numChannels, len, false, false, true);
            for (int c = 0; c < numChannels; ++c)
                std::memcpy (input.getWritePointer (c), samples.data() + start, sizeof (float) * (size_t) len);
            // The processor works in place on buffer, so input stays as the reference for the
            // comparison below.
            buffer.makeCopyOf (input, true);

            if (beforeBlock)
                beforeBlock (blockIndex);

            // Counting covers processBlock alone; allocations by the hook, the buffers here or the
            // snapshot check are not charged to the audio path.
            alloccount::start();
            processor->processBlock (buffer, midi);
            allocations += alloccount::stop();

            // Comparing bytes rather than floats matters for the hostile signals: NaN is unequal
            // to itself, and -0 equals +0. Once passThrough is false the loop condition keeps it
            // false.
            for (int c = 0; c < numChannels && passThrough; ++c)
                passThrough = std::memcmp (buffer.getReadPointer (c), input.getReadPointer (c),
                                           sizeof (float) * (size_t) len)
                              == 0;

            // Keeps the first fault, since later ones may merely follow from it. The block number
            // counts from 0 within the current feed call.
            if (firstBroken.empty())
            {
                firstBroken = brokenSnapshotInvariant (processor->getSnapshot());
                if (! firstBroken.empty())
                    firstBroken += " after block " + std::to_string (blockIndex);
            }
        }
    }

    /** Strums G major for two and a half seconds and returns the output chord at the end. */
    int recognise (const std::string& grip = "320003")
    {
        testsynth::StrumOptions o;
        // Follows the rate of the latest preparation, so the strum keeps its pitch after a rate
        // change.
        o.sampleRate = sampleRate;
        std::vector<float> out ((size_t) (2.5 * sampleRate));
        testsynth::strum (out, grip, 0.05, o);
        feed (out);
        return processor->getSnapshot().currentChord;
    }

    // Judges everything since construction, not just the latest feed, so it can be called after
    // each stage of a test.
    void expectHealthy (const std::string& what)
    {
        EXPECT_EQ (allocations, 0) << what;
        EXPECT_TRUE (passThrough) << what << ": the audio must pass through unchanged";
        EXPECT_EQ (firstBroken, "") << what;
    }

    VelloranProcessor& proc() { return *processor; }

    double sampleRate;
    int prepared;
    int numChannels;
    long allocations = 0;
    bool passThrough = true;
    std::string firstBroken;
    juce::MidiBuffer midi;

private:
    std::unique_ptr<VelloranProcessor> processor;
};

// Calls f once per sample in ascending order, so a generator with its own state, such as a random
// engine, gives a repeatable signal.
std::vector<float> generate (double seconds, double rate, const std::function<float (size_t)>& f)
{
    std::vector<float> out ((size_t) (seconds * rate));
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = f (i);
    return out;
}

// The default grip is an open A minor, deliberately different from the G major that recognise
// plays: a chord left over from this signal cannot pass for a recovery.
std::vector<float> strummedChord (double seconds, double rate, const std::string& grip = "x02210")
{
    testsynth::StrumOptions o;
    o.sampleRate = rate;
    std::vector<float> out ((size_t) (seconds * rate));
    testsynth::strum (out, grip, 0.02, o);
    return out;
}
} // namespace

TEST (HostileAudio, SignalsNoGuitarMakes)
{
    constexpr double rate = 48000.0;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Some cases below index this by sample, so it must be at least as long as the signals they
    // generate, here three seconds.
    const auto chord = strummedChord (3.0, rate);

    struct Case
    {
        const char* what;
        std::function<std::vector<float>()> signal;
    };
    // The square wave flips every 109 samples, a period of 218 or about 220 Hz at 48 kHz. The
    // click train has 100 clicks a second. The denormal case stays between 1e-39 and 7e-39 in
    // magnitude, below the smallest normal float of about 1.18e-38.
    const Case cases[] = {
        { "full-scale square wave",
          [&] { return generate (3.0, rate, [] (size_t i) { return (i / 109) % 2 == 0 ? 1.0f : -1.0f; }); } },
        { "clipped noise",
          [&] {
              // With a deviation of 2, more than half of the samples fall outside -1 to 1 and are
              // clipped.
              std::mt19937 rng (7);
              std::normal_distribution<float> noise (0.0f, 2.0f);
              return generate (3.0, rate, [&] (size_t) { return juce::jlimit (-1.0f, 1.0f, noise (rng)); });
          } },
        { "DC offset", [&] { return generate (3.0, rate, [] (size_t) { return 0.5f; }); } },
        { "DC under a chord", [&] { return generate (3.0, rate, [&] (size_t i) { return chord[i] + 0.4f; }); } },
        { "one-sample click train", [&] { return generate (3.0, rate, [] (size_t i) { return i % 480 == 0 ? 1.0f : 0.0f; }); } },
        { "NaN and infinity in a chord",
          [&] {
              // The NaN test comes first, so index 0, which satisfies both, is NaN. Index 1499
              // gives minus infinity and 2998 plus infinity.
              return generate (3.0, rate, [&] (size_t i) {
                  if (i % 997 == 0)
                      return nan;
                  if (i % 1499 == 0)
                      return (i / 1499) % 2 == 0 ? inf : -inf;
                  return chord[i];
              });
          } },
        { "only NaN", [&] { return generate (1.0, rate, [&] (size_t) { return nan; }); } },
        { "denormal-range values",
          [&] { return generate (3.0, rate, [] (size_t i) { return (i % 2 == 0 ? 1.0f : -1.0f) * 1.0e-39f * (float) (1 + i % 7); }); } },
        { "largest finite values",
          [&] { return generate (1.0, rate, [] (size_t i) { return (i % 3 == 0 ? 1.0f : -1.0f) * std::numeric_limits<float>::max(); }); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A fresh host per case keeps one signal's after-effects out of the next.
        Host host (rate, 512);
        host.feed (c.signal());
        EXPECT_EQ (host.recognise(), kGMajor) << c.what << ": recognition must recover";
        host.expectHealthy (c.what);
    }
}

TEST (HostileAudio, MinutesOfDigitalSilence)
{
    constexpr double rate = 44100.0;
    Host host (rate, 1024);
    host.feed (strummedChord (2.0, rate));
    // The chord before this gives lastChord something to remember through 150 seconds of zeros.
    host.feed (std::vector<float> ((size_t) (150.0 * rate), 0.0f));

    const auto s = host.proc().getSnapshot();
    EXPECT_EQ (s.currentChord, 264);
    EXPECT_EQ (s.lastChord, kAMinor) << "the last chord is remembered through the silence";
    // Zero amplitude has no finite decibel value, so the level must rest on a finite floor.
    EXPECT_FLOAT_EQ (s.levelDb, -120.0f);
    EXPECT_EQ (host.recognise(), kGMajor);
    host.expectHealthy ("silence");
}

TEST (HostileAudio, SilenceAndChordAlternatingEveryBlock)
{
    constexpr double rate = 48000.0;
    Host host (rate, 256);
    auto chopped = strummedChord (4.0, rate);
    // The 256 here must match the host's block size so that whole blocks alternate: samples 0 to
    // 255 sound, 256 to 511 are silent.
    for (size_t i = 0; i < chopped.size(); ++i)
        if ((i / 256) % 2 == 1)
            chopped[i] = 0.0f;
    host.feed (chopped);
    EXPECT_EQ (host.recognise(), kGMajor);
    host.expectHealthy ("alternating");
}

TEST (HostileAudio, ParameterChangesOnEveryBlock)
{
    constexpr double rate = 48000.0;
    Host host (rate, 256);
    std::mt19937 rng (3);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    auto& p = host.proc();

    // Block size 0 selects the prepared 256. Before each block every parameter has a 30 % chance
    // of jumping to a random normalised value.
    host.feed (strummedChord (4.0, rate), 0, [&] (int) {
        for (auto* parameter : p.getParameters())
            if (unit (rng) < 0.3f)
                parameter->setValueNotifyingHost (unit (rng));
    });
    host.expectHealthy ("parameter storm");

    // Back to the defaults: recognition works as before.
    for (auto* parameter : p.getParameters())
        parameter->setValueNotifyingHost (parameter->getDefaultValue());
    EXPECT_EQ (host.recognise(), kGMajor);
    host.expectHealthy ("after the storm");
}

TEST (HostileAudio, SampleRateChangesBetweenPreparations)
{
    Host host (44100.0, 512);
    host.feed (strummedChord (2.0, 44100.0));

    for (const double rate : { 96000.0, 16000.0, 192000.0, 22050.0, 48000.0 })
    {
        SCOPED_TRACE (rate);
        // The previous round ended with a recognised G major, so a chord surviving the preparation
        // would show up in the next check.
        host.prepare (rate, 512);
        EXPECT_EQ (host.proc().getSnapshot().currentChord, 264) << "a preparation starts afresh";
        EXPECT_EQ (host.recognise(), kGMajor);
        host.expectHealthy ("rate change");
    }
}

TEST (HostileAudio, BlockSizesAroundThePreparedSize)
{
    constexpr double rate = 48000.0;
    const auto chord = strummedChord (3.0, rate, "320003");

    // Single-sample blocks and blocks of exactly the prepared size are analysed.
    for (const int blockSize : { 1, 512 })
    {
        SCOPED_TRACE (blockSize);
        Host host (rate, 512, 1);
        host.feed (chord, blockSize);
        EXPECT_EQ (host.proc().getSnapshot().currentChord, kGMajor);
        host.expectHealthy ("block size");
    }

    // Longer blocks than prepared are skipped whole: audio passes, nothing is analysed or sent.
    Host host (rate, 512);
    // Cuts the signal to a multiple of 513. Of 144000 samples 143640 remain; the other 360 would
    // form a final block short enough to be analysed and spoil the checks for zero.
    const std::vector<float> whole (chord.begin(), chord.begin() + (long) (chord.size() / 513 * 513));
    host.feed (whole, 513);
    // Both values must still be as the preparation left them, which shows that no over-long block
    // reached the analysis.
    EXPECT_EQ (host.proc().analyzer.totalDecimated, 0);
    EXPECT_EQ (host.proc().getSnapshot().snapshotTime, 0.0);
    EXPECT_TRUE (host.midi.isEmpty());
    host.expectHealthy ("over-long blocks");
    EXPECT_EQ (host.recognise(), kGMajor) << "normal blocks afterwards are analysed again";
}
