#pragma once

#include "engine/AnalysisTypes.h"
#include "engine/RealFft.h"
#include "engine/Settings.h"

#include <juce_dsp/juce_dsp.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace chord
{

/** One analysed frame as a listener outside the audio path sees it (the file analyser's
    whole-file decoder). Valid only during the call; `score` points into the engine. */
struct FrameReport
{
    const float* score = nullptr; ///< 265 state scores, index 264 = no chord; -1e9 = excluded
    double frameTime = 0.0;       ///< centre of the analysis window, as the history uses it
    int64_t decimatedCount = 0;   ///< decimated samples consumed, this frame's hop included
    double decimatedRate = 0.0;
    int frameSize = 0; ///< 4096 or 2048 decimated samples
    int bassPitchClass = -1;
    bool attack = false; ///< the onset detector fired in this frame
    bool active = false; ///< above the gate with notes sounding
    float levelDb = -120.0f; ///< the frame's level
};

/** Receives every analysed frame. A plain function pointer, so a processor without one (the
    plug-in) pays one untaken branch per frame and nothing per sample. */
using FrameObserver = void (*) (void* context, const FrameReport& report);

/** The state of the chord analysis from the decimated signal to the smoothed chord, owned by the
    processor (through chord::Engine, Engine.h) and touched only on the audio thread. A plain
    struct with public fields: every buffer is sized in the preparation, so nothing here allocates
    while a block is processed. The fields are grouped by the stage that writes them; each
    stage's header names the fields it reads and writes. */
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
    static constexpr int kNumNoteLevels = kNumFrameNotes;
    static constexpr int kNumModels = 3;
    static constexpr int kNumAtoms = kNumNoteLevels * kNumModels;
    static constexpr int kNumChordIndices = kNumChords;
    static constexpr int kNumStates = kNumChordIndices + 1;
    static constexpr int kNoChordState = kNumChordIndices;
    static constexpr int kLongFrame = 4096;
    static constexpr int kShortFrame = 2048;
    static constexpr int kFftBufferSize = 2 * kLongFrame;
    static constexpr int kMaxWhitenedBins = 512;

    ~Analyzer();

    /** Frames after an attack until it fills half the window; before that the window holds too
        little of it to part the low semitones. */
    int attackSpan() const noexcept { return (settings.isFast() ? kShortFrame : kLongFrame) / kHop / 2; }
    static constexpr int kStrumWindowFrames = kLongFrame / kHop - 1; ///< the short window's frames after an attack
    /** Frames after an attack that the live frames read through the short window with the
        long-window setting (Engine.cpp), until the long one holds the new sound alone; none
        with the short-window setting or for the whole-file decoder. */
    int strumWindowFrames() const noexcept { return settings.isFast() || scoresForWholeFile ? 0 : kStrumWindowFrames; }

    /** Fills one projection kernel for a frame of fftSize points from decimatedRate, lowNote
        and numBins (PitchBins.cpp). Allocates: preparation only. */
    void buildKernel (Kernel& kernel, int fftSize);

    /** Rebuilds the note atoms and their Gram matrix for the current instrument, after selecting
        its prepared model (NoteDecomposition.cpp). Writes into the vectors sized by the
        preparation and allocates nothing. */
    void buildDictionary();

    /** Sizes and builds the dictionaries of every instrument model, then selects the one of the
        current instrument. Allocates: preparation only. */
    void prepareDictionaries();

    /** Makes the prepared model of the current instrument the active one (dictionary, gram,
        gramPanels). Only swaps vectors: no allocation and no computation, so an instrument change
        costs the audio thread nothing. Does nothing before prepareDictionaries. */
    void selectDictionary() noexcept;

    /** The acoustic and the clean electric guitar share their atoms, so there are three distinct models. */
    static constexpr int kNumDictionaryModels = 3;
    static int dictionaryModelOf (Instrument instrument) noexcept;

    // Settings, copied from the parameters at preparation and once per block
    Settings settings;
    int builtInstrument = -1; ///< the Instrument the dictionary was built for, -1 before the first
    int builtFast = -1;

    // Front end
    double sampleRate = 0.0;
    int decimation = 1;
    double decimatedRate = 0.0;
    int decimationPhase = 0;
    std::vector<float> firTaps;
    std::vector<float> firDelay;
    size_t firWrite = 0;
    /** One second-order section of the high-pass that keeps DC and sub-audio out of the analysis
        (FrontEnd.cpp); double state, because its poles sit close to 1 at the decimated rate. */
    struct HighPassSection
    {
        double gain = 0.0, a1 = 0.0, a2 = 0.0; ///< numerator gain·(1, -2, 1); denominator (1, a1, a2)
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    };

    static constexpr int kHighPassSections = 2;
    HighPassSection highPass[kHighPassSections];
    bool inputStarted = false; ///< a sample has arrived since the preparation
    std::vector<float> ring;
    int ringWrite = 0;
    int hopCounter = 0;
    int64_t totalDecimated = 0;
    int lowNote = 35;
    int highNote = 0;
    int numNotes = 0;
    int numBins = 0;
    Kernel kernels[2];
    RealFft ffts[2];
    std::vector<float> fftBuffer;
    std::vector<float> window;
    double windowSum = 0.0;
    /** The short frame's Hann window whatever the setting: the long-window setting reads a
        strong strum's first frames through it (Engine.cpp). */
    std::vector<float> shortWindow;
    double shortWindowSum = 0.0;

    // Spectral features
    std::vector<float> binEnergy;
    std::vector<float> tunedEnergy;
    std::vector<float> whitened;
    std::vector<double> prefixSum;
    std::vector<double> prefixSquares;
    float noteLevel[kNumNoteLevels] {};
    /** Share of the whitened spectrum's energy that the fitted notes explain: about 0.7 for a
        strummed chord, 0.3 to 0.45 for noise, whose random peaks the sparse fit still reads as
        a few notes. */
    float explainedShare = 0.0f;
    float activation[kNumAtoms] {};
    double tuningAccumulators[3] {};
    float bassProfile[12] {};
    /** Pitch classes the frame hears only as the 5th or 10th partial of a lower note, no other
        note witnessing them (NoteDecomposition.cpp): the root's partial on a third before the
        string that carries the third has sounded. A bit per pitch class. */
    uint32_t partialOnlyClasses = 0;

    // Dictionary and templates. dictionary, gram and gramPanels hold the active model; the other
    // models wait in preparedModels (the active model's slot there is empty).
    struct DictionaryModel
    {
        std::vector<float> dictionary;
        std::vector<float> gram;
        std::vector<float> gramPanels;
    };

    std::vector<float> dictionary;
    std::vector<float> gram;
    /** gram laid out in column panels for the decomposition's vector kernel (engine/VectorKernels.h). */
    std::vector<float> gramPanels;
    /** The panels start at gramPanels' first 64-byte boundary (the vector holds kGramPanelSlack
        floats more): the decomposition's 32-byte loads then never straddle a cache line, wherever
        the allocation landed. With them where the heap put them, one layout of this struct cost
        the whole engine 10 % (engine_bench). */
    static constexpr size_t kGramPanelSlack = 64 / sizeof (float);
    template <typename T>
    static T* cacheLineStart (T* p) noexcept
    {
        return reinterpret_cast<T*> ((reinterpret_cast<uintptr_t> (p) + 63) & ~uintptr_t { 63 });
    }
    float* gramPanelsStart() noexcept { return cacheLineStart (gramPanels.data()); }
    const float* gramPanelsStart() const noexcept { return cacheLineStart (gramPanels.data()); }
    DictionaryModel preparedModels[kNumDictionaryModels];
    int activeModel = -1;
    float chordTemplates[kNumChordIndices][12] {};
    float bassTemplates[kNumChordIndices][12] {};
    std::vector<short> supersets[kNumChordIndices];

    // Optional listener to every analysed frame; set before processing, never by the plug-in
    FrameObserver frameObserver = nullptr;
    void* frameObserverContext = nullptr;
    /** The observer decodes the whole file from the scores: they may then use rules that only
        hindsight makes safe. Set and cleared with the observer. */
    bool scoresForWholeFile = false;

    // Decision
    int framesSinceAttack = 1000;   ///< frames since the latest attack out of no chord, or 1000
    int framesSinceStrum = 1000;    ///< frames since the latest attack of any kind
    int framesSounding = 0;         ///< active frames in a row up to this one (at most 1000)
    bool attackFromSilence = false; ///< the latest attack came while the state was no chord
    /** For the whole-file scores: the largest share each pitch class has had in the frames since
        the window came to hold only the latest strum (ChordScores.cpp); cleared at an attack and
        in silence. `strumHeard`: an attack has come since the last clearing (before it the
        sound has no strum to belong to: a recording's first frames, the room). */
    float strumChroma[12] {};
    bool strumHeard = false;
    float score[kNumStates] {};
    float likelihood[kNumStates] {};
    float posterior[kNumStates] {};
    float previousPosterior[kNumStates] {};
};

} // namespace chord
