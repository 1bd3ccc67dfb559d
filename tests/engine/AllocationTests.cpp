// The audio callback must never allocate. Every allocation of this executable goes through the
// counting hooks below, which count only while a block is being processed.

#include "EngineHarness.h"

#include <atomic>
#include <cstdlib>
#include <new>

extern "C" void* __libc_malloc (size_t);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);
extern "C" void* __libc_memalign (size_t, size_t);

namespace
{
std::atomic<bool> counting { false };
std::atomic<long> allocations { 0 };

inline void noteAllocation() noexcept
{
    if (counting.load (std::memory_order_relaxed))
        allocations.fetch_add (1, std::memory_order_relaxed);
}

void* allocate (size_t size)
{
    noteAllocation();

    if (void* p = __libc_malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void* allocateAligned (size_t size, std::align_val_t alignment)
{
    noteAllocation();

    if (void* p = __libc_memalign ((size_t) alignment, size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}
} // namespace

extern "C" void* malloc (size_t size)
{
    noteAllocation();
    return __libc_malloc (size);
}

extern "C" void* calloc (size_t n, size_t size)
{
    noteAllocation();
    return __libc_calloc (n, size);
}

extern "C" void* realloc (void* p, size_t size)
{
    noteAllocation();
    return __libc_realloc (p, size);
}

void* operator new (size_t size) { return allocate (size); }
void* operator new[] (size_t size) { return allocate (size); }
void* operator new (size_t size, const std::nothrow_t&) noexcept { return __libc_malloc (size == 0 ? 1 : size); }
void* operator new[] (size_t size, const std::nothrow_t&) noexcept { return __libc_malloc (size == 0 ? 1 : size); }
void* operator new (size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, size_t) noexcept { std::free (p); }
void operator delete[] (void* p, size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, size_t, std::align_val_t) noexcept { std::free (p); }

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

            allocations = 0;
            counting = true;
            p.processBlock (buffer, midi);
            counting = false;
            total += allocations.load();
        }

        EXPECT_EQ (total, 0);
        EXPECT_EQ (p.analyzer.builtInstrument, 3);
        EXPECT_EQ (p.analyzer.builtFast, 0);
        EXPECT_GT (p.analyzer.totalDecimated, 0);
    }
}

TEST (RealTime, TheCountingHookSeesAllocations)
{
    allocations = 0;
    counting = true;
    auto* v = new std::vector<float> (100);
    void* raw = std::malloc (10);
    counting = false;
    std::free (raw);
    delete v;
    EXPECT_GE (allocations.load(), 3);
}
