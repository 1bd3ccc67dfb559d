#pragma once

#include <juce_dsp/juce_dsp.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace chord
{

/** The whole state of the chord analysis, owned by the processor and touched only on the audio
    thread. A plain struct with public fields: every buffer is sized in prepareToPlay, so nothing
    here allocates while a block is processed. */
struct Analyzer
{
    /** Sparse projection from FFT magnitudes onto pitch bins (three per semitone). */
    struct Kernel
    {
        std::vector<int> startBin;
        std::vector<int> rowStart;
        std::vector<float> weights;
    };

    static constexpr int kRingSize = 8192;
    static constexpr int kRingMask = kRingSize - 1;
    static constexpr int kHop = 256;
    static constexpr int kNumNoteLevels = 53;
    static constexpr int kNumAtoms = 159;
    static constexpr int kNumStates = 265;

    ~Analyzer();

    void buildKernel (Kernel& kernel, int fftSize);
    void buildDictionary();

    // Settings, copied from the parameters once per block
    int instrument = 0;
    int vocabulary = 1;
    float smoothing = 0.5f;
    float gateDb = -55.0f;
    bool autoTuning = true;
    float referenceHz = 440.0f;
    bool fast = false;
    int builtInstrument = -1;
    int builtFast = -1;

    // Front end
    double sampleRate = 0.0;
    int decimation = 1;
    double decimatedRate = 0.0;
    int decimationPhase = 0;
    std::vector<float> firTaps;
    std::vector<float> firDelay;
    size_t firWrite = 0;
    std::vector<float> ring;
    int ringWrite = 0;
    int hopCounter = 0;
    int64_t totalDecimated = 0;
    int lowNote = 35;
    int highNote = 0;
    int numNotes = 0;
    int numBins = 0;
    Kernel kernels[2];
    std::unique_ptr<juce::dsp::FFT> ffts[2];
    std::vector<float> fftBuffer;
    std::vector<float> window;
    double windowSum = 0.0;

    // Spectral features
    std::vector<float> binEnergy;
    std::vector<float> tunedEnergy;
    std::vector<float> whitened;
    std::vector<double> prefixSum;
    std::vector<double> prefixSquares;
    float noteLevel[kNumNoteLevels] {};
    float activation[kNumAtoms] {};
    double tuningAccumulators[3] {};
    float bassProfile[12] {};

    // Dictionary and templates
    std::vector<float> dictionary;
    std::vector<float> gram;
    float chordTemplates[264][12] {};
    float bassTemplates[264][12] {};
    std::vector<short> supersets[264];

    // Decision
    float score[kNumStates] {};
    float likelihood[kNumStates] {};
    float posterior[kNumStates] {};
    float previousPosterior[kNumStates] {};
};

} // namespace chord
