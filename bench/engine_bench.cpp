// Cost of the chord analysis on the audio thread: the whole engine fed a strummed guitar in
// 256-sample blocks (reported as a real-time factor and as percent of one core), each stage of
// one analysis frame, and the block that rebuilds the note dictionary after an instrument change.

#include "../tests/common/GuitarSynth.h"
#include "engine/ChordScores.h"
#include "engine/FrontEnd.h"
#include "engine/NoteDecomposition.h"
#include "engine/PitchBins.h"
#include "plugin/Processor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace
{
constexpr int kBlock = 256;
constexpr double kSignalSeconds = 8.0;

std::vector<float> strummedSignal (double rate)
{
    testsynth::StrumOptions o;
    o.sampleRate = rate;
    return testsynth::progression ({ "x32010", "320003", "x02210", "xx0232", "022000", "133211", "320001", "x24432" },
                                   kSignalSeconds / 8.0, o);
}

/** A prepared processor with its own copy of the test signal, fed block by block. */
struct Rig
{
    explicit Rig (double rate, int blockSize = kBlock)
        : sampleRate (rate), block (blockSize), signal (strummedSignal (rate)), buffer (2, blockSize)
    {
        processor = std::make_unique<VelloranProcessor>();
        processor->prepareToPlay (rate, block);
        midi.ensureSize (4096);
    }

    void processNextBlock()
    {
        if (position + (size_t) block > signal.size())
            position = 0;

        buffer.copyFrom (0, 0, signal.data() + position, block);
        buffer.copyFrom (1, 0, signal.data() + position, block);
        processor->processBlock (buffer, midi);
        position += (size_t) block;
    }

    /** Runs until a chord has been ringing for a while, so the frame state is realistic. */
    void warmUp (double seconds)
    {
        const auto blocks = (int) (seconds * sampleRate / block);

        for (int b = 0; b < blocks; ++b)
            processNextBlock();
    }

    double sampleRate;
    int block;
    std::vector<float> signal;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    std::unique_ptr<VelloranProcessor> processor;
    size_t position = 0;
};

void BM_WholeEngine (benchmark::State& state)
{
    const auto rate = (double) state.range (0);
    Rig rig (rate);
    const auto blocksPerSecond = (int) (rate / kBlock);

    for (auto _ : state)
        for (int b = 0; b < blocksPerSecond; ++b)
            rig.processNextBlock();

    const double audioSeconds = (double) state.iterations() * blocksPerSecond * kBlock / rate;
    // Audio seconds per CPU second, and CPU time as percent of the audio's duration.
    state.counters["realtime_factor"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
    state.counters["cpu_percent"] = benchmark::Counter (audioSeconds / 100.0,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (BM_WholeEngine)->Arg (44100)->Arg (48000)->Arg (96000)->Unit (benchmark::kMillisecond);

void BM_FrameFftAndProjection (benchmark::State& state)
{
    Rig rig (48000.0);
    rig.warmUp (1.5);
    auto& a = rig.processor->analyzer;

    for (auto _ : state)
    {
        chord::assembleFrame (a, chord::Analyzer::kLongFrame);
        benchmark::DoNotOptimize (chord::computePitchSpectrum (a, 0));
    }
}
BENCHMARK (BM_FrameFftAndProjection)->Unit (benchmark::kMicrosecond);

void BM_FrameWhitening (benchmark::State& state)
{
    Rig rig (48000.0);
    rig.warmUp (1.5);
    auto& a = rig.processor->analyzer;

    for (auto _ : state)
    {
        chord::whitenSpectrum (a);
        benchmark::ClobberMemory();
    }
}
BENCHMARK (BM_FrameWhitening)->Unit (benchmark::kMicrosecond);

void BM_FrameNoteDecomposition (benchmark::State& state)
{
    Rig rig (48000.0);
    rig.warmUp (1.5);
    auto& a = rig.processor->analyzer;

    for (auto _ : state)
    {
        chord::decomposeNotes (a);
        benchmark::ClobberMemory();
    }
}
BENCHMARK (BM_FrameNoteDecomposition)->Unit (benchmark::kMicrosecond);

void BM_FrameScoringAndSmoothing (benchmark::State& state)
{
    Rig rig (48000.0);
    rig.warmUp (1.5);
    auto& a = rig.processor->analyzer;
    AnalysisFrame frame = rig.processor->liveFrame;

    for (auto _ : state)
    {
        const bool active = chord::computeNoteFeatures (a, frame, false);
        const bool noChordWon = chord::scoreChords (a, frame, active);
        chord::smoothChords (a, frame, noChordWon, 0);
        benchmark::ClobberMemory();
    }
}
BENCHMARK (BM_FrameScoringAndSmoothing)->Unit (benchmark::kMicrosecond);

void BM_InstrumentChangeBlock (benchmark::State& state)
{
    Rig rig (48000.0);
    rig.warmUp (0.5);
    auto* instrument = rig.processor->parameters.getParameter ("instrument");
    int next = 2;

    for (auto _ : state)
    {
        state.PauseTiming();
        instrument->setValueNotifyingHost (instrument->convertTo0to1 ((float) next));
        next = 2 - next;
        state.ResumeTiming();
        rig.processNextBlock();
    }
}
BENCHMARK (BM_InstrumentChangeBlock)->Unit (benchmark::kMicrosecond);

/** The longest block a host can see: 128 samples at 48 kHz (2.67 ms of audio) that complete an
    analysis frame right after the instrument and the speed were changed. */
void BM_WorstBlock (benchmark::State& state)
{
    constexpr int block = 128;
    Rig rig (48000.0, block);
    rig.warmUp (1.0);
    auto& a = rig.processor->analyzer;
    auto* instrument = rig.processor->parameters.getParameter ("instrument");
    auto* speed = rig.processor->parameters.getParameter ("speed");
    const int decimatedPerBlock = block / a.decimation;
    int next = 2;
    double longest = 0.0;

    for (auto _ : state)
    {
        state.PauseTiming();

        // Run up to the block that completes the next hop.
        while (a.hopCounter + decimatedPerBlock < chord::Analyzer::kHop)
            rig.processNextBlock();

        instrument->setValueNotifyingHost (instrument->convertTo0to1 ((float) next));
        speed->setValueNotifyingHost (next == 2 ? 1.0f : 0.0f);
        next = next == 2 ? 3 : (next == 3 ? 0 : 2);
        state.ResumeTiming();

        const auto start = std::chrono::steady_clock::now();
        rig.processNextBlock();
        longest = std::max (longest, std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - start).count());
    }

    state.counters["longest_us"] = longest;
    state.counters["budget_us"] = 1.0e6 * block / 48000.0;
}
BENCHMARK (BM_WorstBlock)->Unit (benchmark::kMicrosecond);

void BM_DictionaryRebuild (benchmark::State& state)
{
    Rig rig (48000.0);

    for (auto _ : state)
    {
        rig.processor->analyzer.buildDictionary();
        benchmark::ClobberMemory();
    }
}
BENCHMARK (BM_DictionaryRebuild)->Unit (benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
