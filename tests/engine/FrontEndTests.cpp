/*
 * Checks the path from raw input samples to analysed frames: channel mixing, decimation, window
 * placement, level, gate and block handling. A test builds a harness, sets parameters, prepares it
 * and feeds a signal, then reads the recorded frames or the analyzer's own buffers. Frame times
 * are checked exactly, which works because the chosen block lengths end on frame boundaries. State
 * persists between feeds of one harness, and the speed test relies on that, while the times a feed
 * records start again from zero.
 */
#include "EngineHarness.h"

#include <algorithm>
#include <cmath>
#include <numeric>

using enginetest::Harness;

// The factors in the table equal the rate divided by 11025, rounded down: 192000 / 11025 is 17.4,
// giving 17 and a decimated rate of about 11294 Hz. Above factor 1 the filter has 24 taps per
// factor plus one, so factor 4 needs 97; the odd count gives it a centre tap. At factor 1 a single
// tap remains, which the unity-gain check holds at 1.
TEST (FrontEnd, DecimationFilterAndPitchRangePerRate)
{
    struct Row
    {
        double rate;
        int factor;
        size_t taps;
        int numBins;
    };
    const Row rows[] = {
        { 16000.0, 1, 1, 228 },
        { 22050.0, 2, 49, 228 },
        { 32000.0, 2, 49, 228 },
        { 44100.0, 4, 97, 228 },
        { 48000.0, 4, 97, 228 },
        { 88200.0, 8, 193, 228 },
        { 96000.0, 8, 193, 228 },
        { 192000.0, 17, 409, 228 },
    };

    for (const auto& row : rows)
    {
        Harness h (row.rate);
        h.prepare();
        const auto& a = h.analyzer();
        SCOPED_TRACE (row.rate);

        EXPECT_EQ (a.decimation, row.factor);
        EXPECT_EQ (a.firTaps.size(), row.taps);
        EXPECT_EQ (a.firDelay.size(), 2 * row.taps);
        EXPECT_DOUBLE_EQ (a.decimatedRate, row.rate / row.factor);
        EXPECT_EQ (a.highNote, 110);
        // With three bins to a semitone, 228 bins span the 76 notes from 35 to 110.
        EXPECT_EQ (a.numBins, row.numBins);

        // Unity gain at DC, and a linear-phase (symmetric) filter.
        const double sum = std::accumulate (a.firTaps.begin(), a.firTaps.end(), 0.0);
        EXPECT_NEAR (sum, 1.0, 1.0e-5);

        for (size_t i = 0; i < row.taps; ++i)
            ASSERT_FLOAT_EQ (a.firTaps[i], a.firTaps[row.taps - 1 - i]);
    }
}

TEST (FrontEnd, FrameEvery1024InputSamplesWith64SampleBlocksAt48k)
{
    Harness h (48000.0, 64);
    h.prepare();
    const auto signal = testsynth::sine (220.0, 1.0, 48000.0);
    const auto frames = h.feed (signal);

    // One second holds 46 whole frames (48000 / 1024 is 46.9); the lower bound keeps the loop
    // below from passing on an empty list.
    ASSERT_GE (frames.size(), 40u);

    // Frame k completes after 1024·(k+1) input samples, i.e. at the end of block 16·(k+1).
    for (size_t k = 0; k < frames.size(); ++k)
    {
        EXPECT_DOUBLE_EQ (frames[k].time, 1024.0 * (double) (k + 1) / 48000.0) << k;
        // A frame is stamped with the centre of its 4096-sample window, half a window before its
        // newest sample. The first stamps are therefore negative: frame 0 gives (256 - 2048) /
        // 12000, about -0.149 s, and frame 7 gives exactly 0.
        EXPECT_DOUBLE_EQ (frames[k].frame.frameTime, (256.0 * (double) (k + 1) - 2048.0) / 12000.0) << k;
    }
}

TEST (FrontEnd, MixesTheFirstTwoChannelsOnly)
{
    const double rate = 44100.0;
    auto signal = testsynth::sine (196.0, 0.6, rate, 0.25f);
    const std::vector<float> silence (signal.size(), 0.0f);
    auto noise = signal;
    juce::Random random (7);

    // Values from -0.5 up to 0.5 peak at twice the sine's 0.25, so a leak from the third channel
    // would show in level and chroma. The fixed seed repeats the same noise on each run.
    for (auto& x : noise)
        x = random.nextFloat() - 0.5f;

    Harness mono (rate, 64, 1);
    mono.prepare();
    const auto monoFrames = mono.feed (signal);

    Harness both (rate, 64, 2);
    both.prepare();
    const auto bothFrames = both.feed (signal, &signal);

    Harness oneSide (rate, 64, 2);
    oneSide.prepare();
    const auto oneSideFrames = oneSide.feed (signal, &silence);

    Harness withThird (rate, 64, 2);
    withThird.prepare();
    const auto thirdFrames = withThird.feed (signal, &signal, &noise);

    ASSERT_FALSE (monoFrames.empty());
    ASSERT_EQ (monoFrames.size(), bothFrames.size());
    ASSERT_EQ (monoFrames.size(), oneSideFrames.size());
    ASSERT_EQ (monoFrames.size(), thirdFrames.size());

    const auto& last = monoFrames.back().frame;
    // Rules out that the comparisons below merely match silence with silence.
    EXPECT_GT (last.levelDb, -30.0f);
    EXPECT_FLOAT_EQ (bothFrames.back().frame.levelDb, last.levelDb);
    // The mix is an average: one silent side halves the amplitude, and 20 log10 (0.5) is -6.0206
    // dB.
    EXPECT_NEAR (oneSideFrames.back().frame.levelDb, last.levelDb - 6.0206f, 0.01f);
    EXPECT_FLOAT_EQ (thirdFrames.back().frame.levelDb, last.levelDb);

    for (int p = 0; p < 12; ++p)
        EXPECT_FLOAT_EQ (thirdFrames.back().frame.chroma[p], last.chroma[p]);
}

TEST (FrontEnd, DigitalSilenceIsMinus120DbAndBelowTheGate)
{
    Harness h (48000.0, 512);
    h.prepare();
    const auto frames = h.feed (std::vector<float> (48000, 0.0f));

    ASSERT_FALSE (frames.empty());

    for (const auto& r : frames)
    {
        EXPECT_FLOAT_EQ (r.frame.levelDb, -120.0f);
        EXPECT_FALSE (r.frame.aboveGate);
        // State 264 stands for no chord, one past the last chord index, 263.
        EXPECT_EQ (r.frame.chordState, 264);
        EXPECT_EQ (r.currentChord, 264);
    }
}

TEST (FrontEnd, AnOffsetOrSubAudioDriftAloneShowsNoNoteAndNoChord)
{
    // Nothing with a pitch: a full-scale offset (as a DC-coupled interface or a stuck input gives),
    // an offset that drifts slowly, a full-scale wobble at 5 Hz, and an offset that rises within
    // half a second after a second of silence. Both window lengths, two rates. (A sudden step is
    // a click, with sound in the analysed range.)
    constexpr double kPi = 3.14159265358979323846;
    // Raised-cosine step from 0 to 1 without a corner at either end, so the ramp itself adds no
    // click. Being static, it can be called by the lambdas below without a capture, which they
    // need to convert to plain function pointers.
    static constexpr auto rise = [] (double t, double from, double seconds) {
        return t < from ? 0.0 : (t > from + seconds ? 1.0 : 0.5 - 0.5 * std::cos (kPi * (t - from) / seconds));
    };
    struct Case
    {
        const char* what;
        float (*sample) (double seconds);
    };
    const Case cases[] = {
        { "full-scale offset", [] (double) { return 1.0f; } },
        { "negative offset", [] (double) { return -0.7f; } },
        { "drifting offset", [] (double t) { return (float) (0.5 + 0.4 * std::sin (2.0 * kPi * 0.5 * t)); } },
        { "5 Hz wobble", [] (double t) { return (float) (rise (t, 0.0, 1.0) * std::sin (2.0 * kPi * 5.0 * t)); } },
        { "offset after silence", [] (double t) { return (float) (0.8 * rise (t, 1.0, 0.5)); } },
    };

    for (const double rate : { 48000.0, 44100.0 })
        for (const float speed : { 0.0f, 1.0f })
            for (const auto& c : cases)
            {
                SCOPED_TRACE (testing::Message() << c.what << ", " << rate << " Hz, speed " << speed);
                Harness h (rate, 512);
                h.set ("speed", speed);
                h.set ("midiout", 1.0f);
                h.prepare();
                std::vector<float> signal ((size_t) (8.0 * rate));

                for (size_t i = 0; i < signal.size(); ++i)
                    signal[i] = c.sample ((double) i / rate);

                const auto frames = h.feed (signal);
                ASSERT_FALSE (frames.empty());
                int noteFrames = 0;
                int chordFrames = 0;

                for (const auto& r : frames)
                {
                    // The condition adds 0 or 1, so a frame counts once even if it has both a
                    // lowest note and a note level.
                    noteFrames += r.frame.lowestNote >= 0 || *std::max_element (std::begin (r.frame.notes), std::end (r.frame.notes)) > 0.0f;
                    // Looks at the decoded state, the chord shown and the top candidate, since one
                    // could name a chord while the others do not.
                    chordFrames += r.frame.chordState != 264 || r.currentChord != 264 || r.frame.candidates[0].index != 264;
                }

                EXPECT_EQ (noteFrames, 0);
                EXPECT_EQ (chordFrames, 0);
                EXPECT_EQ (frames.back().lastChord, 264) << "nothing was ever shown";
            }
}

TEST (FrontEnd, SpeedSwitchChangesTheWindowAndKeepsTheRing)
{
    Harness h (48000.0, 64);
    h.prepare();
    h.feed (testsynth::sine (330.0, 0.5, 48000.0));

    auto& a = h.analyzer();
    // A copy, whereas the analyzer is held by reference and changes with the next feed.
    const auto ringBefore = a.ring;
    const auto writeBefore = a.ringWrite;
    EXPECT_EQ (a.builtFast, 0);
    EXPECT_NEAR (a.windowSum, 2048.0, 1.0e-3);

    h.set ("speed", 1.0f);
    // 64 input samples become 16 decimated ones, too few to overwrite more than a sliver of the
    // ring.
    const std::vector<float> oneBlock (64, 0.0f);
    h.feed (oneBlock);

    EXPECT_EQ (a.builtFast, 1);
    EXPECT_TRUE (a.settings.isFast());
    EXPECT_NEAR (a.windowSum, 1024.0, 1.0e-3);
    // The short window fills the first 2048 entries; the first one past them must be zero.
    EXPECT_EQ (a.window[2048], 0.0f);
    EXPECT_EQ (a.ringWrite, (writeBefore + 16) & chord::Analyzer::kRingMask);

    // Everything but the 16 samples just written is untouched.
    for (int i = 0; i < chord::Analyzer::kRingSize; ++i)
    {
        // Age 0 is the newest sample before the switch. The slot at the old write position has the
        // greatest age, ring size - 1, and is overwritten first, so the 16 oldest slots are left
        // out of the comparison.
        const int age = (writeBefore - 1 - i) & chord::Analyzer::kRingMask;

        if (age < chord::Analyzer::kRingSize - 16)
            ASSERT_EQ (a.ring[(size_t) i], ringBefore[(size_t) i]) << i;
    }

    // The next frame is centred half a short window back.
    const auto frames = h.feed (testsynth::sine (330.0, 0.1, 48000.0));
    ASSERT_FALSE (frames.empty());
    // With 64-sample blocks a frame completes at the end of its block, so the decimated samples
    // produced by then follow from the input fed: 0.5 s, one block, and this feed up to the frame.
    const double decimatedAtFrame = (0.5 * 48000.0 + 64.0 + frames.back().time * 48000.0) / 4.0;
    // Here the last frame ends at decimated sample 7168, so its centre lies at (7168 - 1024) /
    // 12000 = 0.512 s.
    EXPECT_DOUBLE_EQ (frames.back().frame.frameTime, (decimatedAtFrame - 1024.0) / 12000.0);
}

TEST (FrontEnd, SkipsBlocksItCannotAnalyse)
{
    Harness h (48000.0, 256);
    h.prepare();
    auto& p = h.proc();
    juce::MidiBuffer midi;

    // One sample more than was prepared for: the whole block is dropped, not cut to 256, which
    // would have left 64 decimated samples.
    juce::AudioBuffer<float> tooLong (2, 257);
    tooLong.clear();
    p.processBlock (tooLong, midi);
    EXPECT_EQ (h.analyzer().totalDecimated, 0);

    juce::AudioBuffer<float> empty (2, 0);
    p.processBlock (empty, midi);
    EXPECT_EQ (h.analyzer().totalDecimated, 0);

    // Before any preparation nothing is analysed at all.
    VelloranProcessor unprepared;
    juce::AudioBuffer<float> block (2, 64);
    block.clear();
    unprepared.processBlock (block, midi);
    EXPECT_EQ (unprepared.analyzer.totalDecimated, 0);
}

TEST (FrontEnd, RestoresTheDenormalModeAfterTheBlock)
{
    Harness h (48000.0, 64);
    h.prepare();
    // Compared with the mode found here, not with a fixed value, since the caller's setting is
    // what must survive.
    const bool before = juce::FloatVectorOperations::areDenormalsDisabled();
    h.feed (testsynth::sine (440.0, 0.05, 48000.0));
    EXPECT_EQ (juce::FloatVectorOperations::areDenormalsDisabled(), before);
}
