// Grip search time per key (chord index × requested bass). The search runs on
// the message thread inside a 30 Hz tick, so the worst key is what matters.

#include "theory/Grip.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace
{

constexpr int kFirstBass = -1;
constexpr int kNumBasses = 13;
constexpr int kNumKeys = chord::kNumChords * kNumBasses;

struct Key
{
    int chord;
    int bass;
};

Key keyAt (int i)
{
    return { i / kNumBasses, i % kNumBasses + kFirstBass };
}

// Best-of-n time of every key, in seconds; the minimum filters out the noise
// of a shared machine.
std::vector<double> timeEveryKey (int rounds)
{
    std::vector<double> best (kNumKeys, 1.0e9);

    for (int round = 0; round < rounds; ++round)
    {
        for (int i = 0; i < kNumKeys; ++i)
        {
            const auto key = keyAt (i);
            const auto start = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize (grip::Finder::find (key.chord, key.bass));
            const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
            best[(size_t) i] = std::min (best[(size_t) i], elapsed.count());
        }
    }

    return best;
}

// Every key once per iteration; counters give the worst and the median key.
void allKeys (benchmark::State& state)
{
    std::vector<double> best (kNumKeys, 1.0e9);

    for (auto _ : state)
    {
        const auto times = timeEveryKey (1);
        for (size_t i = 0; i < best.size(); ++i)
            best[i] = std::min (best[i], times[i]);
    }

    const auto worst = std::max_element (best.begin(), best.end());
    const auto worstKey = keyAt ((int) (worst - best.begin()));

    auto sorted = best;
    std::nth_element (sorted.begin(), sorted.begin() + kNumKeys / 2, sorted.end());

    state.counters["worst_key_ms"] = *worst * 1.0e3;
    state.counters["median_key_ms"] = sorted[kNumKeys / 2] * 1.0e3;
    state.counters["worst_chord"] = worstKey.chord;
    state.counters["worst_bass"] = worstKey.bass;
    state.counters["keys"] = kNumKeys;
}

void oneKey (benchmark::State& state, Key key)
{
    for (auto _ : state)
        benchmark::DoNotOptimize (grip::Finder::find (key.chord, key.bass));
}

} // namespace

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RegisterBenchmark ("grip/all_keys", allKeys)->Unit (benchmark::kMillisecond)->Iterations (5);

    // The slowest key of a quick survey, measured on its own.
    const auto survey = timeEveryKey (2);
    const auto slowest = keyAt ((int) (std::max_element (survey.begin(), survey.end()) - survey.begin()));
    const auto name = "grip/slowest_key/chord:" + std::to_string (slowest.chord) + "/bass:" + std::to_string (slowest.bass);
    benchmark::RegisterBenchmark (name.c_str(), oneKey, slowest)->Unit (benchmark::kMicrosecond);

    benchmark::RegisterBenchmark ("grip/C_major", oneKey, Key { 0, -1 })->Unit (benchmark::kMicrosecond);

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
