// The audio callback must never allocate. Every allocation of this executable goes through the
// shared counting hooks, which count only while a block is being processed.

#include "EngineHarness.h"

#include "common/AllocationCounter.h"

#include <cstdlib>

TEST (RealTime, ProcessBlockNeverAllocates)
{
    struct Row
    {
        double rate;
        int block;
        int channels;
    };
    const Row rows[] = { { 48000.0, 256, 2 }, { 44100.0, 4096, 1 }, { 192000.0, 64, 2 }, { 16000.0, 1, 1 } };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.rate);
        const auto signal = testsynth::progression ({ "x32010", "320003", "x02210", "xx0232" }, 1.0,
                                                    enginetest::optionsAt (row.rate));
        enginetest::Harness h (row.rate, row.block, row.channels);
        h.set ("midiout", 1.0f);
        h.prepare();

        auto& p = h.proc();
        juce::AudioBuffer<float> buffer (row.channels, row.block);
        juce::MidiBuffer midi;
        midi.ensureSize (8192);
        const size_t blocks = signal.size() / (size_t) row.block;
        long total = 0;

        for (size_t b = 0; b < blocks; ++b)
        {
            for (int c = 0; c < row.channels; ++c)
                buffer.copyFrom (c, 0, signal.data() + b * (size_t) row.block, row.block);

            // Parameter changes mid-stream: the instrument rebuilds the dictionary and the speed
            // the window, both inside the block.
            if (b == blocks / 4)
                h.set ("instrument", 2.0f);
            if (b == blocks / 2)
                h.set ("speed", 1.0f);
            if (b == 3 * blocks / 4)
            {
                h.set ("instrument", 3.0f);
                h.set ("speed", 0.0f);
                h.set ("vocab", 2.0f);
            }

            alloccount::start();
            p.processBlock (buffer, midi);
            total += alloccount::stop();
        }

        EXPECT_EQ (total, 0);
        EXPECT_EQ (p.analyzer.builtInstrument, 3);
        EXPECT_EQ (p.analyzer.builtFast, 0);
        EXPECT_GT (p.analyzer.totalDecimated, 0);
    }
}

TEST (RealTime, TheCountingHookSeesAllocations)
{
    ASSERT_TRUE (alloccount::available());

    // The pointers escape through volatile stores, so the compiler cannot drop the allocations.
    static void* volatile sink[2];
    alloccount::start();
    sink[0] = new std::vector<float> (100);
    sink[1] = std::malloc (10);
    const auto counted = alloccount::stop();
    std::free (sink[1]);
    delete static_cast<std::vector<float>*> (sink[0]);
    EXPECT_GE (counted, 3);
}
