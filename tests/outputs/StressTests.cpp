#include "OutputsTestAccess.h"

#include "common/GuitarSynth.h"
#include "theory/Chords.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

// The audio thread and an editor-like reader working on one processor at the same time. Built
// and run under ThreadSanitizer as well (tools/ci/tsan.sh), which checks that every shared access
// goes through the lock or the atomic flag; the invariants below check that nothing the reader
// copies is ever torn or out of order.

using namespace outputs_test;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 256;

// The run is measured in work, not time, so a slow machine (or a sanitizer) only makes it take
// longer: the audio thread processes a fixed number of blocks, re-prepares halfway, and never
// runs more than kMaxLead blocks ahead of the reader's latest copy, so the reader sees every
// stage of the history. The reader asks for a clear once every kClearEvery blocks.
constexpr long kTotalBlocks = 3600; // the six-chord progression (900 blocks) four times
constexpr long kMaxLead = 8;
constexpr long kClearEvery = 450;

/** Everything a reader may rely on in one copied snapshot. */
void checkSnapshot (const DisplaySnapshot& s)
{
    EXPECT_EQ (s.snapshotTime, s.frameTime);
    ASSERT_TRUE (s.currentChord >= 0 && s.currentChord <= kNoChord) << s.currentChord;
    ASSERT_TRUE (s.lastChord >= 0 && s.lastChord <= kNoChord) << s.lastChord;

    if (s.currentChord < kNoChord)
    {
        // The output chord is always also the last chord, bass included.
        EXPECT_EQ (s.lastChord, s.currentChord);
        EXPECT_EQ (s.lastBass, s.currentBass);
    }

    if (s.currentBass >= 0)
        EXPECT_TRUE (chord::isChordTone (s.currentChord, s.currentBass));

    if (s.lastChord == kNoChord)
        EXPECT_EQ (s.lastBass, -1);

    EXPECT_GE (s.chordConfidence, 0.0f);
    EXPECT_LE (s.chordConfidence, 1.0f);

    for (int i = 1; i < 5; ++i)
        EXPECT_GE (s.candidates[i - 1].probability, s.candidates[i].probability);
}

void checkSegments (const std::vector<ChordSegment>& segments)
{
    ASSERT_LE (segments.size(), 256u);

    for (size_t k = 0; k < segments.size(); ++k)
    {
        const auto& s = segments[k];
        EXPECT_LE (s.start, s.end) << k;
        EXPECT_TRUE (s.chord >= 0 && s.chord <= kNoChord) << s.chord;
        EXPECT_TRUE (s.bass == -1 || chord::isChordTone (s.chord, s.bass)) << s.bass;

        if (k > 0)
            EXPECT_LT (segments[k - 1].end, s.start) << k;
    }
}
} // namespace

TEST (OutputsConcurrency, AudioThreadAndReaderNeverSeeTornOrDisorderedResults)
{
    VelloranProcessor processor;
    setMidiOut (processor, 1);

    testsynth::StrumOptions o;
    o.sampleRate = kRate;
    const auto audio = testsynth::progression ({ "320003", "xx0232", "022000", "x32010", "x02210", "022100" }, 0.8, o);

    // Odd while a preparation runs: the reader only compares times across reads that saw the
    // same even count before and after, since a preparation restarts them from zero.
    std::atomic<int> preparations { 0 };
    std::atomic<bool> running { true };
    std::atomic<long> blocks { 0 };
    std::atomic<long> blocksAtLastRead { 0 };
    int midiErrors = 0;
    int chordChanges = 0;

    std::thread audioThread ([&] {
        juce::AudioBuffer<float> buffer (2, kBlock);
        juce::MidiBuffer midi;
        midi.ensureSize (4096);
        bool sounding[128] {};
        size_t position = 0;

        auto prepare = [&] {
            ++preparations;
            processor.prepareToPlay (kRate, kBlock);
            ++preparations;
        };

        prepare();

        while (blocks.load() < kTotalBlocks)
        {
            // Stay close to the reader (it stops early only on a failure).
            while (blocks.load() - blocksAtLastRead.load() >= kMaxLead && running.load())
                std::this_thread::yield();

            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, 0, audio.data() + position, kBlock);

            position = position + 2 * kBlock <= audio.size() ? position + kBlock : 0;
            processor.processBlock (buffer, midi);

            // The notes form a clean on/off protocol, across the re-preparation too.
            for (const auto metadata : midi)
            {
                const auto* d = metadata.data;
                const bool on = d[0] == 0x90;
                midiErrors += sounding[d[1]] == on ? 1 : 0;
                sounding[d[1]] = on;
                chordChanges += on ? 1 : 0;
            }

            if (++blocks == kTotalBlocks / 2)
                prepare();
        }

        running = false;
    });

    std::mt19937 random (12345);
    int lastGeneration = -1;
    double lastTime = 0.0;
    long reads = 0;
    long clears = 0;
    size_t longestHistory = 0;
    long clearEpoch = 0;

    while (running)
    {
        const long blocksBefore = blocks.load();
        const int generationBefore = preparations.load();
        const auto segments = processor.getSegments();
        const auto snapshot = processor.getSnapshot();
        const int generationAfter = preparations.load();
        ++reads;

        checkSegments (segments);
        checkSnapshot (snapshot);
        longestHistory = std::max (longestHistory, segments.size());

        if (generationBefore == generationAfter && generationAfter % 2 == 0)
        {
            if (generationAfter == lastGeneration)
                EXPECT_GE (snapshot.snapshotTime, lastTime) << "read " << reads;

            // The snapshot was copied after the history, so it is at least as new.
            if (! segments.empty())
                EXPECT_LE (segments.back().end, snapshot.snapshotTime);

            // The first frames after a preparation lie partly before it (their window centre is
            // at a negative time), so the initial time 0 is not a lower bound for them.
            if (generationAfter != lastGeneration || snapshot.snapshotTime != 0.0)
            {
                lastGeneration = generationAfter;
                lastTime = snapshot.snapshotTime != 0.0 ? snapshot.snapshotTime : -1.0e9;
            }
        }

        blocksAtLastRead = blocksBefore;

        // Clear once per kClearEvery blocks, at a random read within that stretch.
        if (blocksBefore / kClearEvery > clearEpoch && random() % 4 == 0)
        {
            clearEpoch = blocksBefore / kClearEvery;
            processor.requestHistoryClear();
            ++clears;
        }

        if (HasFailure())
            break;

        std::this_thread::sleep_for (std::chrono::microseconds (random() % 500));
    }

    running = false;
    audioThread.join();

    RecordProperty ("blocks", (int) blocks.load());
    RecordProperty ("reads", (int) reads);
    RecordProperty ("clears", (int) clears);
    RecordProperty ("noteOns", chordChanges);

    EXPECT_EQ (midiErrors, 0);
    EXPECT_GT (chordChanges, 0) << "the chords were recognised";
    EXPECT_EQ (preparations.load(), 4) << "the re-preparation happened";
    EXPECT_EQ (blocks.load(), kTotalBlocks);
    // Each read lets the audio thread at most kMaxLead blocks past the one before it.
    EXPECT_GE (reads, (kTotalBlocks - kMaxLead) / kMaxLead);
    EXPECT_GT (clears, 0);
    EXPECT_GT (longestHistory, 1u);
}
