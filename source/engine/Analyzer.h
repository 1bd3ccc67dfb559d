#pragma once

#include "engine/AnalysisTypes.h"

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
    static constexpr int kNumModels = 3;
    static constexpr int kNumAtoms = kNumNoteLevels * kNumModels;
    static constexpr int kNumChordIndices = 264;
    static constexpr int kNumStates = kNumChordIndices + 1;
    static constexpr int kNoChordState = kNumChordIndices;
    static constexpr int kLongFrame = 4096;
    static constexpr int kShortFrame = 2048;
    static constexpr int kFftBufferSize = 2 * kLongFrame;
    static constexpr int kMaxWhitenedBins = 512;

    ~Analyzer();

    /** Fills one projection kernel for a frame of fftSize points from decimatedRate, lowNote
        and numBins. Allocates: prepareToPlay only. */
    void buildKernel (Kernel& kernel, int fftSize);

    /** Rebuilds the note atoms and their Gram matrix for the current instrument. Writes into the
        vectors sized by prepareToPlay and allocates nothing, so it may run inside a block. */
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
    float chordTemplates[kNumChordIndices][12] {};
    float bassTemplates[kNumChordIndices][12] {};
    std::vector<short> supersets[kNumChordIndices];

    // Decision
    int framesSinceAttack = 1000; ///< frames since the latest attack, set before the scoring
    int attackSpan = 0;           ///< frames after an attack whose window holds too little of it
    bool attackFromSilence = false;
    float score[kNumStates] {};
    float likelihood[kNumStates] {};
    float posterior[kNumStates] {};
    float previousPosterior[kNumStates] {};
};

//==================================================================================================
// Model building (engine/Analyzer.cpp), run by prepareToPlay.

/** The Blackman-windowed sinc low-pass for decimation by the given factor, normalised to unity
    gain at DC; a single tap of 1 for a factor of 1. */
std::vector<float> makeDecimationFilter (int decimation);

/** Chord and bass log-probability templates and the superset lists of every chord index. */
void buildTemplates (Analyzer& analyzer);

/** The periodic Hann window for the current frame size (no-op until `window` is sized). */
void buildWindow (Analyzer& analyzer) noexcept;

//==================================================================================================
// Frame stages (engine/Pipeline.cpp). Split into steps so each can be timed on its own; the
// processor runs them in this order for every completed hop.

/** Copies the newest frameSize ring samples, windowed, into fftBuffer; returns the frame level
    in dB (-120 for digital silence). */
float assembleFrame (Analyzer& analyzer, int frameSize) noexcept;

/** FFT magnitudes of fftBuffer projected onto the pitch bins (binEnergy); returns the largest
    pitch-bin value (0 for an empty spectrum). kernelIndex 0 is the long frame, 1 the short. */
float computePitchSpectrum (Analyzer& analyzer, int kernelIndex) noexcept;

/** Updates the tuning accumulators (above the gate only), and returns the tuning offset in
    semitones, clamped to ±0.5. */
float updateTuning (Analyzer& analyzer, bool aboveGate, float maxBin) noexcept;

/** Reads binEnergy shifted by the tuning offset into tunedEnergy. */
void shiftSpectrum (Analyzer& analyzer, float offsetSemitones) noexcept;

/** Local-contrast whitening of tunedEnergy into whitened. */
void whitenSpectrum (Analyzer& analyzer) noexcept;

/** Non-negative sparse fit of the whitened spectrum against the note atoms, warm-started from
    the previous frame's activations; fills noteLevel. */
void decomposeNotes (Analyzer& analyzer) noexcept;

/** Pitch-class profile, lowest note, normalised note levels and bass profile from noteLevel,
    written into the frame; returns whether any note sounds. */
bool computeNoteFeatures (Analyzer& analyzer, AnalysisFrame& frame) noexcept;

/** Scores the 265 states and fills likelihood and the frame's candidates; returns whether the
    no-chord state wins an active frame. */
bool scoreChords (Analyzer& analyzer, AnalysisFrame& frame, bool active) noexcept;

/** One step of the forward filter over the chord states; updates the frame's chordState and
    chordConfidence unless noChordWon. */
void smoothChords (Analyzer& analyzer, AnalysisFrame& frame, bool noChordWon, int holdoff) noexcept;

} // namespace chord
