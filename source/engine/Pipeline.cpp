/*
 * Turns incoming audio into chord decisions and MIDI. Each block is mixed to mono, filtered and
 * decimated into a ring buffer, and every full hop triggers a frame: windowed spectrum, tuning
 * correction, whitening, note decomposition, features, chord scores and a smoothed chord state.
 * The frame functions work in place on one shared Analyzer and must run in that order, because
 * each reads the arrays the one before it filled. The output decision then debounces the smoothed
 * state, sends MIDI when a change is accepted and publishes the frame. Preparation sizes every
 * buffer and resets the state carried between frames, so it has to come before the first block.
 */
#include "plugin/Processor.h"

#include "theory/Chords.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <type_traits>

namespace
{
// The decimation factor is the whole number of times this rate fits into the host rate, so the
// decimated rate is at least this high for hosts at or above it: 44100 Hz gives factor 4 and 11025
// Hz, 48000 Hz gives factor 4 and 12000 Hz.
constexpr double kTargetRate = 11025.0;
constexpr int kTapsPerFactor = 24;
constexpr int kChunkSize = 64;
constexpr int kLowNote = 35;
constexpr int kHighestNote = 110;
// Keeps the highest analysed note a little below the Nyquist limit, which is 0.5 of the decimated
// rate.
constexpr double kTopPitchFraction = 0.46; // of the decimated rate
constexpr float kSilenceDb = -120.0f;

// Tuning
constexpr double kTuningDecay = 0.997;
constexpr double kCosThird = -0.49999999999999983;   // cos(2π/3)
constexpr double kSinThird = 0.8660254037844387;     // sin(2π/3)
constexpr double kTwoPi = 6.283185307179586476925286766559;

// Attack detection
constexpr float kAttackRiseDb = 6.0f;
// The attack measure uses the first difference, which is much weaker than the signal itself for
// low notes, so its threshold sits below the gate: a gate of -55 dB asks for an attack level above
// -80 dB.
constexpr float kAttackBelowGateDb = 25.0f;
constexpr int kMinFramesBetweenOnsets = 5;
constexpr double kHoldoffFraction = 0.6;
constexpr int kInitialFramesSinceOnset = 1000;

// Whitening
constexpr int kWhitenReach = 18;
constexpr float kSpreadFloor = 0.02f;
constexpr float kWhitenExponent = 0.8f;

// Note decomposition
constexpr int kIterations = 60;
constexpr float kSparsity = 0.03f;
// Part of the last frame's solution is kept as the starting point, so a sustained sound begins its
// iterations near the answer.
constexpr float kWarmStartDecay = 0.7f;

// Note features
constexpr float kChromaFloor = 0.06f;
constexpr float kChromaExponent = 0.7f;
constexpr float kLowestNoteLevel = 0.28f;
constexpr float kBassDecay = 0.85f;
constexpr float kBassGain = 0.15f;
constexpr float kBassThreshold = 0.35f;
constexpr int kLowRegister = 24; // note levels below C4 smear into their neighbours after an attack

// Scoring
constexpr float kChromaScale = 5.5f;
constexpr float kLogTwelfth = -2.4849066734313965f;
constexpr float kNoChordOffset = 3.0f;
constexpr float kBassScale = 0.4f;
constexpr float kPowerChordDistorted = 1.5f;
constexpr float kPowerChordOther = -2.0f;
constexpr float kSingleNotePenalty = -1.0f;
constexpr float kExcludedScore = -1.0e9f;
constexpr float kSilentChordScore = -60.0f;
// Lies between the excluded score and any score a permitted state can get, so exclusion is tested
// by a threshold and not by comparing floats for equality.
constexpr float kExcludedLimit = -1.0e8f;

// Smoothing
constexpr double kSwitchSlope = -6.396929655216146;   // -ln 600
constexpr double kSwitchOffset = -1.2039728043259361; // ln 0.3
constexpr float kAttackSwitch = 0.25f;
constexpr float kSubsetDamping = 0.9f;

// Output decision
constexpr int kChordDebounce = 5;
// Applies when only the bass changes under an unchanged chord, which has to hold twice as long as
// a new chord.
constexpr int kBassDebounce = 10;
constexpr float kSureConfidence = 0.95f; // leaves no-chord before the debounce has run out

constexpr int kNoChord = chord::Analyzer::kNoChordState;
constexpr int kDistortedGuitar = 2;

/** A raw parameter value truncated and clamped; NaN gives the lower limit. */
int truncatedChoice (const std::atomic<float>* value, int lowest, int highest) noexcept
{
    const float v = value != nullptr ? value->load (std::memory_order_relaxed) : 0.0f;

    // Written as a negated comparison because every comparison with NaN is false, so NaN ends up
    // here. Both limits are tested before the cast, since converting an out-of-range float to int
    // is undefined.
    if (! (v >= (float) lowest))
        return lowest;

    if (v >= (float) highest)
        return highest;

    return (int) v;
}

float rawValue (const std::atomic<float>* value, float fallback) noexcept
{
    return value != nullptr ? value->load (std::memory_order_relaxed) : fallback;
}

bool isTierAllowed (int quality, int vocabulary) noexcept
{
    // Vocabulary 0 admits tier 1, and vocabulary 2 admits everything up to tier 3. Scoring and
    // smoothing both use this test, so their sets of permitted states agree.
    return chord::kQualities[(size_t) quality].tier <= vocabulary + 1;
}

/** Faulty hosts or upstream plug-ins may deliver NaN or infinity; one such sample would stay
    in the filter, the ring and every accumulator until the next preparation. Absurdly large
    finite samples would do the same by overflowing the single-precision spectrum, so they are
    limited far above any real signal (+120 dB full scale). */
constexpr float kLargestInput = 1.0e6f;

inline float sanitisedInput (float x) noexcept
{
    // The finite test must come first, because std::clamp would hand a NaN straight through.
    return std::isfinite (x) ? std::clamp (x, -kLargestInput, kLargestInput) : 0.0f;
}
} // namespace

//==================================================================================================
// Frame stages

namespace chord
{
// Copies the newest frameSize samples, windowed, into the FFT buffer and returns their level in
// dB. The level weights each squared sample by the window and divides by the window sum, so a
// steady signal reads the same with either frame length.
float assembleFrame (Analyzer& a, int frameSize) noexcept
{
    float* buffer = a.fftBuffer.data();
    const float* ring = a.ring.data();
    const float* window = a.window.data();
    const int newest = (a.ringWrite - 1) & Analyzer::kRingMask;
    const int first = newest - frameSize + 1;
    double energy = 0.0;

    for (int i = 0; i < frameSize; ++i)
    {
        // The index can be negative while the ring has only just begun to fill or has wrapped; the
        // mask folds it back into the ring.
        const float x = ring[(first + i) & Analyzer::kRingMask];
        buffer[i] = x * window[i];
        energy += (double) x * (double) x * (double) window[i];
    }

    // The transform works in place, so the rest of the buffer still holds results of the previous
    // frame until it is cleared.
    std::fill (buffer + frameSize, buffer + Analyzer::kFftBufferSize, 0.0f);

    const double meanSquare = a.windowSum > 0.0 ? energy / a.windowSum : 0.0;
    // The added constant keeps the logarithm finite and puts digital silence at -120 dB.
    return (float) (10.0 * std::log10 (meanSquare + 1.0e-12));
}

// Transforms the assembled frame in place and multiplies the magnitudes by a sparse kernel, giving
// three bins per semitone. Returns the largest bin, which the caller needs both for the gate and
// to normalise the tuning estimate.
float computePitchSpectrum (Analyzer& a, int kernelIndex) noexcept
{
    float maxBin = 0.0f;

    if (a.numBins < 1)
        return maxBin;

    // Only the non-negative frequencies are ever read by the kernels.
    a.ffts[kernelIndex]->performFrequencyOnlyForwardTransform (a.fftBuffer.data(), true);

    const auto& kernel = a.kernels[kernelIndex];
    const float* magnitudes = a.fftBuffer.data();
    const float* weights = kernel.weights.data();

    for (int j = 0; j < a.numBins; ++j)
    {
        // Row j owns the weights from rowStart[j] up to rowStart[j + 1], applied to consecutive
        // FFT bins from startBin[j]; rowStart therefore needs one entry more than there are rows.
        const int start = kernel.rowStart[(size_t) j];
        const int count = kernel.rowStart[(size_t) j + 1] - start;
        const float* x = magnitudes + kernel.startBin[(size_t) j];
        float sum = 0.0f;

        for (int m = 0; m < count; ++m)
            sum += weights[start + m] * x[m];

        a.binEnergy[(size_t) j] = sum;
        maxBin = std::max (maxBin, sum);
    }

    return maxBin;
}

// Returns the tuning offset in semitones, limited to half a semitone either way. In automatic mode
// it comes from how the energy divides among the lower, middle and upper third of all semitones;
// otherwise it follows from the reference pitch, where 442 Hz gives about +0.08. The caller must
// pass a positive maxBin whenever aboveGate is true.
float updateTuning (Analyzer& a, bool aboveGate, float maxBin) noexcept
{
    if (aboveGate)
    {
        double phase[3] {};

        for (int j = 0; j < a.numBins; ++j)
            phase[j % 3] += (double) (a.binEnergy[(size_t) j] / maxBin);

        for (int m = 0; m < 3; ++m)
            a.tuningAccumulators[m] = kTuningDecay * a.tuningAccumulators[m] + phase[m];
    }

    double u = 0.0;

    if (a.autoTuning)
    {
        const double lower = a.tuningAccumulators[0];
        const double centre = a.tuningAccumulators[1];
        const double upper = a.tuningAccumulators[2];
        // The three sums are treated as samples of one cycle per semitone, and the angle of that
        // cycle is the offset. With all energy in the upper third, f is -0.5 and g is -0.87 of it,
        // the angle is -120 degrees and u becomes +1/3 semitone.
        const double f = centre + kCosThird * (lower + upper);
        const double g = kSinThird * (lower - upper);
        const double e = lower + centre + upper;

        // When the thirds are nearly equal the vector almost vanishes and its angle is arbitrary,
        // so the offset stays 0. The first test covers the time before any energy has been
        // gathered.
        if (e > 1.0e-9 && std::hypot (f, g) > 0.001 * e)
            u = -std::atan2 (g, f) / kTwoPi;
    }
    else
    {
        u = 12.0 * std::log2 ((double) a.referenceHz / 440.0);
    }

    // A reference pitch of zero gives minus infinity here; it is treated as no offset.
    if (! std::isfinite (u))
        u = 0.0;

    return std::clamp ((float) u, -0.5f, 0.5f);
}

void shiftSpectrum (Analyzer& a, float offsetSemitones) noexcept
{
    const float shift = 3.0f * offsetSemitones;
    const float* energy = a.binEnergy.data();

    for (int j = 0; j < a.numBins; ++j)
    {
        const float p = (float) j + shift;
        const float vf = std::floor (p);
        const float f = p - vf;
        const int v = (int) vf;
        const float lowerValue = (v >= 0 && v < a.numBins) ? energy[v] : 0.0f;
        // The lower neighbour may be bin -1 while the upper one is still bin 0, which is why this
        // range starts one lower.
        const float upperValue = (v >= -1 && v + 1 < a.numBins) ? energy[v + 1] : 0.0f;
        a.tunedEnergy[(size_t) j] = lowerValue + f * (upperValue - lowerValue);
    }
}

// Subtracts the local mean from each bin and divides by a power of the local spread, so that peaks
// in weak regions count nearly as much as those in strong ones. Bins at or below their local mean
// become zero, so the result has no negative values, as the multiplicative updates of
// decomposeNotes need.
void whitenSpectrum (Analyzer& a) noexcept
{
    const int bins = a.numBins;
    const float* tuned = a.tunedEnergy.data();
    double* sums = a.prefixSum.data();
    double* squares = a.prefixSquares.data();
    // The output array first holds the local means and is overwritten bin by bin with the final
    // values in the second pass.
    float* means = a.whitened.data();

    sums[0] = 0.0;
    squares[0] = 0.0;

    for (int j = 0; j < bins; ++j)
    {
        const double x = tuned[j];
        // Running sums give the mean and variance of any stretch by subtraction, so the cost per
        // bin does not depend on the reach. They are double because small differences are taken
        // between large totals.
        sums[j + 1] = sums[j] + x;
        squares[j + 1] = squares[j] + x * x;
    }

    const int limit = std::min (bins, Analyzer::kMaxWhitenedBins);
    float spread[Analyzer::kMaxWhitenedBins];
    float largestSpread = 0.0f;

    for (int j = 0; j < limit; ++j)
    {
        const int lo = j >= kWhitenReach + 1 ? j - kWhitenReach : 0;
        // The upper bound is exclusive. Inside the range 37 bins are averaged; at the edges the
        // stretch is cut short and n shrinks with it, so bin 0 uses 19 bins.
        const int hi = std::min (j + kWhitenReach + 1, bins);
        const double n = hi - lo;
        const double mean = (sums[hi] - sums[lo]) / n;
        const double variance = (squares[hi] - squares[lo]) / n - mean * mean;
        // Rounding can push the variance of a flat stretch slightly below zero, which would give a
        // NaN under the root.
        spread[j] = (float) std::sqrt (std::max (0.0, variance));
        means[j] = (float) mean;
        largestSpread = std::max (largestSpread, spread[j]);
    }

    // Limits the gain in nearly flat regions, where a tiny spread would blow up noise; the added
    // constant prevents a division by zero when the whole spectrum is flat.
    const float floor = kSpreadFloor * largestSpread + 1.0e-12f;

    for (int j = 0; j < limit; ++j)
    {
        const float mean = means[j];
        means[j] = tuned[j] > mean ? (tuned[j] - mean) / std::pow (std::max (spread[j], floor), kWhitenExponent)
                                   : 0.0f;
    }

    for (int j = limit; j < bins; ++j)
        means[j] = 0.0f;
}

// Explains the whitened spectrum as a non-negative mix of dictionary atoms, three per note, by
// repeated multiplicative updates. Only the correlations with the atoms and their Gram matrix
// enter the loop, so its cost does not depend on the number of bins. Activations survive to the
// next frame as a warm start.
void decomposeNotes (Analyzer& a) noexcept
{
    constexpr int atoms = Analyzer::kNumAtoms;
    float correlation[atoms] {};
    const float* dict = a.dictionary.data();
    const float* whitened = a.whitened.data();

    // Row by row so that the inner loop runs over contiguous atoms; each correlation still sums
    // its terms in pitch-bin order.
    for (int k = 0; k < a.numBins; ++k)
    {
        const float w = whitened[k];

        if (w > 0.0f)
        {
            const float* row = dict + (size_t) k * atoms;

            for (int i = 0; i < atoms; ++i)
                correlation[i] += w * row[i];
        }
    }

    float largest = 0.0f;

    for (float c : correlation)
        largest = std::max (largest, c);

    float* activation = a.activation;

    // Nothing matches any atom. The activations are cleared as well, so the next sound does not
    // start from a stale solution.
    if (largest <= 0.0f)
    {
        std::fill (std::begin (a.noteLevel), std::end (a.noteLevel), 0.0f);
        std::fill (activation, activation + atoms, 0.0f);
        return;
    }

    const float lambda = kSparsity * largest;
    const float* gram = a.gram.data();

    // The lower limit matters because the updates only multiply: an activation that starts at zero
    // could never grow, and a new note would stay invisible.
    for (int i = 0; i < atoms; ++i)
        activation[i] = std::max (lambda, kWarmStartDecay * activation[i]);

    float product[atoms];

    for (int iteration = 0; iteration < kIterations; ++iteration)
    {
        // gram × activation as a sum of scaled rows: the Gram matrix is symmetric, so row k
        // holds column k, and every product sums its terms in the same order as a dot product
        // would while the inner loop vectorises.
        std::fill (product, product + atoms, 0.0f);

        for (int k = 0; k < atoms; ++k)
        {
            const float x = activation[k];
            const float* row = gram + (size_t) k * atoms;

            for (int i = 0; i < atoms; ++i)
                product[i] += row[i] * x;
        }

        // All products are complete before any activation changes. The factor cannot be negative,
        // so activations stay at zero or above, and lambda in the denominator shrinks atoms that
        // explain little.
        for (int i = 0; i < atoms; ++i)
            activation[i] = activation[i] * correlation[i] / (product[i] + lambda + 1.0e-12f);
    }

    for (int i = 0; i < Analyzer::kNumNoteLevels; ++i)
        a.noteLevel[i] = activation[3 * i] + activation[3 * i + 1] + activation[3 * i + 2];
}

// Derives the chroma, the lowest note, the relative note levels and the smoothed bass from the
// note levels. Returns false if no note has any level; the bass profile decays even then, so the
// bass fades over several frames and does not drop out at once.
bool computeNoteFeatures (Analyzer& a, AnalysisFrame& frame) noexcept
{
    float largest = 0.0f;

    for (float level : a.noteLevel)
        largest = std::max (largest, level);

    std::fill (std::begin (frame.chroma), std::end (frame.chroma), 0.0f);

    if (largest > 0.0f)
    {
        const float floorLevel = kChromaFloor * largest;

        for (int i = 0; i < Analyzer::kNumNoteLevels; ++i)
        {
            // Full weight up to note 67 (i = 31), then a linear fall, about 0.93 at note 68, down
            // to 0.15 from note 79 on, so that high notes, where overtones gather, influence the
            // chord less.
            const float weight = i < 32 ? 1.0f : std::max (0.15f, 1.0f - (float) (i - 31) / 14.0f);
            frame.chroma[i % 12] += weight * std::pow (std::max (0.0f, a.noteLevel[i] - floorLevel), kChromaExponent);
        }

        float sum = 0.0f;

        for (float c : frame.chroma)
            sum += c;

        if (sum > 0.0f)
            for (auto& c : frame.chroma)
                c /= sum;

        frame.lowestNote = -1;

        for (int i = 0; i < Analyzer::kNumNoteLevels; ++i)
        {
            // The loudest note itself passes this test, so a lowest note is always found here and
            // the modulo further down never sees -1.
            if (a.noteLevel[i] >= kLowestNoteLevel * largest)
            {
                frame.lowestNote = 36 + i;
                break;
            }
        }

        for (int i = 0; i < Analyzer::kNumNoteLevels; ++i)
            frame.notes[i] = a.noteLevel[i] / largest;

        for (auto& b : a.bassProfile)
            b *= kBassDecay;

        a.bassProfile[frame.lowestNote % 12] += kBassGain;
    }
    else
    {
        frame.lowestNote = -1;
        std::fill (std::begin (frame.notes), std::end (frame.notes), 0.0f);

        for (auto& b : a.bassProfile)
            b *= kBassDecay;
    }

    int best = 0;

    for (int p = 1; p < 12; ++p)
        if (a.bassProfile[p] > a.bassProfile[best])
            best = p;

    // Comparing strictly while searching lets the lower pitch class win a tie. No bass is reported
    // until one class clearly dominates recent frames.
    frame.bassPitchClass = a.bassProfile[best] > kBassThreshold ? best : -1;
    return largest > 0.0f;
}

// Scores every chord and the no-chord state, turns the scores into likelihoods and lists the
// strongest candidates of this frame alone, without memory of earlier frames. Returns true only
// when an active frame is explained at least as well by no chord as by any chord; smoothChords
// then holds its state. A silent frame returns false, so silence can release the chord.
bool scoreChords (Analyzer& a, AnalysisFrame& frame, bool active) noexcept
{
    if (active)
    {
        // Right after an attack the window holds only a short stretch of the new sound, too
        // short to part a low note from its semitone neighbours: the decomposition reads the
        // spread as extra notes next to the real ones (C3 also as B2, which makes C a Cmaj7 over
        // B). Until the stretch has grown, the chords are scored without the weaker of two
        // neighbouring low notes.
        float attackChroma[12] {};
        const float* chroma = frame.chroma;
        int lowestNote = frame.lowestNote;

        if (a.framesSinceAttack < a.attackSpan)
        {
            const float* notes = frame.notes;
            lowestNote = -1;
            float sum = 0.0f;

            for (int i = 0; i < Analyzer::kNumNoteLevels; ++i)
            {
                float level = notes[i];

                // Compares the unaltered levels, so removing one note does not rescue its
                // neighbour. Of two equal neighbours both stay.
                if (i < kLowRegister && ((i > 0 && notes[i - 1] > level) || notes[i + 1] > level))
                    level = 0.0f;

                if (lowestNote < 0 && level >= kLowestNoteLevel)
                    lowestNote = 36 + i;

                const float weight = i < 32 ? 1.0f : std::max (0.15f, 1.0f - (float) (i - 31) / 14.0f);
                // The notes are already divided by the loudest level, so the floor is used
                // directly here, unlike in computeNoteFeatures.
                const float c = weight * std::pow (std::max (0.0f, level - kChromaFloor), kChromaExponent);
                attackChroma[i % 12] += c;
                sum += c;
            }

            if (sum > 0.0f)
            {
                for (auto& c : attackChroma)
                    c /= sum;

                chroma = attackChroma;
            }
            else
            {
                // Nothing was left after the thinning, so the frame's own chroma and lowest note
                // are used together.
                lowestNote = frame.lowestNote;
            }
        }

        float noChord = 0.0f;

        for (int p = 0; p < 12; ++p)
            noChord += chroma[p] * kLogTwelfth;

        // A flat distribution over twelve pitch classes serves as the no-chord template. With the
        // chroma summing to 1 this is 5.5 × -2.485 - 3, about -16.7, which a chord must beat.
        a.score[kNoChord] = kChromaScale * noChord - kNoChordOffset;
        const int bassClass = lowestNote >= 0 ? lowestNote % 12 : -1;

        for (int e = 0; e < Analyzer::kNumChordIndices; ++e)
        {
            const int q = e % kNumQualities;

            if (! isTierAllowed (q, a.vocabulary))
            {
                a.score[e] = kExcludedScore;
                continue;
            }

            float fit = 0.0f;

            for (int p = 0; p < 12; ++p)
                fit += chroma[p] * a.chordTemplates[e][p];

            float s = kChromaScale * fit + kQualities[(size_t) q].prior;

            if (bassClass >= 0)
                s += kBassScale * a.bassTemplates[e][bassClass];

            if (q == kPowerChordQuality)
                s += a.instrument == kDistortedGuitar ? kPowerChordDistorted : kPowerChordOther;
            else if (q == kSingleNoteQuality && a.instrument != kDistortedGuitar)
                s += kSingleNotePenalty;

            a.score[e] = s;
        }
    }
    else
    {
        // Qualities outside the vocabulary stay excluded on silent frames too, so they can
        // never enter the posterior or the candidate list.
        for (int e = 0; e < Analyzer::kNumChordIndices; ++e)
            a.score[e] = isTierAllowed (e % kNumQualities, a.vocabulary) ? kSilentChordScore : kExcludedScore;

        a.score[kNoChord] = 0.0f;
    }

    float maxScore = -1.0e30f;

    for (float s : a.score)
        maxScore = std::max (maxScore, s);

    const bool noChordWon = active && maxScore <= a.score[kNoChord];
    double total = 0.0;

    for (int i = 0; i < Analyzer::kNumStates; ++i)
    {
        // Subtracting the best score first makes the largest likelihood exactly 1, so the
        // exponentials neither overflow nor all vanish.
        a.likelihood[i] = a.score[i] < kExcludedLimit ? 0.0f
                                                      : (float) std::exp ((double) a.score[i] - (double) maxScore);
        total += a.likelihood[i];
    }

    for (auto& candidate : frame.candidates)
        candidate = ChordCandidate {};

    if (total > 0.0)
    {
        constexpr int slots = (int) std::extent_v<decltype (AnalysisFrame::candidates)>;

        for (int i = 0; i < Analyzer::kNumStates; ++i)
        {
            const auto q = (float) (a.likelihood[i] / total);

            if (! (q > 0.0f))
                continue;

            for (int slot = 0; slot < slots; ++slot)
            {
                // Insertion into a short list sorted from strong to weak. The strict comparison
                // leaves the lower state index ahead on equal probability, and slot 0 ends up as
                // the frame's best state, which decideOutput relies on.
                if (q > frame.candidates[slot].probability)
                {
                    for (int k = slots - 1; k > slot; --k)
                        frame.candidates[k] = frame.candidates[k - 1];

                    frame.candidates[slot] = { i, q };
                    break;
                }
            }
        }
    }

    return noChordWon;
}

// One step of a recursive Bayesian filter over the chord states: the previous posterior is mixed
// with a small chance of switching, weighted by this frame's likelihoods and normalised. The
// winner and its probability go into the frame. When noChordWon is set, the posterior and the
// frame's chord fields keep their earlier values.
void smoothChords (Analyzer& a, AnalysisFrame& frame, bool noChordWon, int holdoff) noexcept
{
    int nStates = 1;

    for (int q = 0; q < kNumQualities; ++q)
        if (isTierAllowed (q, a.vocabulary))
            nStates += 12;

    std::copy (std::begin (a.posterior), std::end (a.posterior), a.previousPosterior);

    // A chord that was recognised is held while nothing explains the sound better than the
    // no-chord state, for example while the strings ring out.
    if (noChordWon)
        return;

    auto p = (float) std::exp (kSwitchSlope * (double) a.smoothing + kSwitchOffset);

    // After an attack a chord change is likely, so switching is made easy for the hold-off frames
    // whatever the smoothing setting.
    if (holdoff > 0)
        p = std::max (p, kAttackSwitch);

    const float stay = 1.0f - p;
    const float spread = p / (float) nStates;
    double total = 0.0;

    for (int l = 0; l < Analyzer::kNumStates; ++l)
    {
        if (a.likelihood[l] <= 0.0f)
        {
            // An excluded state must be zeroed, or a chord from a larger vocabulary would keep its
            // old probability after the setting changes.
            a.posterior[l] = 0.0f;
            continue;
        }

        float t = 0.0f;

        if (l < Analyzer::kNumChordIndices)
            for (short j : a.supersets[l])
                t += a.previousPosterior[j];

        // Switching into a chord is damped by the probability its supersets held before: if they
        // held 0.8, only 0.28 of the normal switching share remains. A chord that loses a ringing
        // note is thus not quickly renamed to the smaller one.
        a.posterior[l] = a.likelihood[l] * (spread * (1.0f - kSubsetDamping * t) + stay * a.previousPosterior[l]);
        total += a.posterior[l];
    }

    if (total > 0.0)
    {
        int best = 0;

        for (int l = 0; l < Analyzer::kNumStates; ++l)
        {
            a.posterior[l] = (float) (a.posterior[l] / total);

            // Since best never runs ahead of l, both values compared are already normalised.
            if (a.posterior[l] > a.posterior[best])
                best = l;
        }

        frame.chordState = best;
        frame.chordConfidence = a.posterior[best];
    }
    else
    {
        // No state has both likelihood and prior support left, so the filter restarts from certain
        // no-chord and avoids dividing by zero.
        std::fill (std::begin (a.posterior), std::end (a.posterior), 0.0f);
        a.posterior[kNoChord] = 1.0f;
        frame.chordState = kNoChord;
        frame.chordConfidence = 1.0f;
    }
}
} // namespace chord

//==================================================================================================
// Preparation and block flow

void VelloranProcessor::copySettings() noexcept
{
    // Called at preparation and at the start of each analysed block, so all frames of one block
    // see the same settings.
    auto& a = analyzer;
    a.instrument = truncatedChoice (instrumentValue, 0, 3);
    a.vocabulary = truncatedChoice (vocabValue, 0, 2);
    a.smoothing = rawValue (smoothValue, 50.0f) / 100.0f;
    a.gateDb = rawValue (gateValue, -55.0f);
    a.autoTuning = rawValue (tuningValue, 0.0f) < 0.5f;
    a.referenceHz = rawValue (refhzValue, 440.0f);
    a.fast = rawValue (speedValue, 0.0f) > 0.5f;

    // Until an attack fills half the window, the window holds too little of it to part the low
    // semitones.
    a.attackSpan = (a.fast ? chord::Analyzer::kShortFrame : chord::Analyzer::kLongFrame) / chord::Analyzer::kHop / 2;
}

// Rebuilds the dictionary or the window only if the setting behind it differs from the one last
// built. Preparation sets both markers to -1, which no setting matches, to force a build after the
// buffers have been resized.
void VelloranProcessor::rebuildChangedModels() noexcept
{
    auto& a = analyzer;

    if (a.instrument != a.builtInstrument)
    {
        a.builtInstrument = a.instrument;

        if (a.numBins >= 1)
            a.buildDictionary();
    }

    if ((a.fast ? 1 : 0) != a.builtFast && ! a.window.empty())
        chord::buildWindow (a);
}

void VelloranProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    auto& a = analyzer;

    copySettings();

    a.sampleRate = sampleRate;
    // The small addition keeps a rate that is an exact multiple from being floored to the factor
    // below through rounding.
    a.decimation = std::max (1, (int) std::floor (sampleRate / kTargetRate + 1.0e-6));

    if (a.decimation < 2)
        a.decimation = 1;

    a.firTaps = chord::makeDecimationFilter (a.decimation);
    jassert (a.decimation == 1 || (int) a.firTaps.size() == kTapsPerFactor * a.decimation + 1);
    // Twice the filter length, because processBlock writes each sample in two places.
    a.firDelay.assign (2 * a.firTaps.size(), 0.0f);
    a.firWrite = 0;
    a.decimationPhase = 0;
    a.decimatedRate = sampleRate / a.decimation;

    a.ring.assign ((size_t) chord::Analyzer::kRingSize, 0.0f);
    a.ringWrite = 0;
    a.hopCounter = 0;
    a.totalDecimated = 0;

    a.lowNote = kLowNote;

    if (a.decimatedRate > 0.0)
    {
        // MIDI note number of the highest usable frequency. At 11025 Hz this is about 111.3, so
        // the limit of 110 applies; at 8000 Hz it is about 105.8 and the range ends at note 105.
        const double top = 69.0 + 12.0 * std::log2 (kTopPitchFraction * a.decimatedRate / 440.0);
        a.highNote = std::min (kHighestNote, (int) std::floor (top));
    }
    else
    {
        // One below the lowest note makes the note and bin counts zero, and the loops over bins
        // then do nothing.
        a.highNote = kLowNote - 1;
    }

    a.numNotes = std::max (0, a.highNote - (kLowNote - 1));
    a.numBins = 3 * a.numNotes;

    a.buildKernel (a.kernels[0], chord::Analyzer::kLongFrame);
    a.buildKernel (a.kernels[1], chord::Analyzer::kShortFrame);
    // Order 12 is a 4096-point transform and order 11 a 2048-point one. Index 0 belongs to the
    // long frame and index 1 to the short one, matching the kernels above.
    a.ffts[0] = std::make_unique<juce::dsp::FFT> (12);
    a.ffts[1] = std::make_unique<juce::dsp::FFT> (11);

    const auto bins = (size_t) a.numBins;
    a.fftBuffer.assign ((size_t) chord::Analyzer::kFftBufferSize, 0.0f);
    a.window.assign ((size_t) chord::Analyzer::kLongFrame, 0.0f);
    a.binEnergy.assign (bins, 0.0f);
    a.tunedEnergy.assign (bins, 0.0f);
    a.whitened.assign (bins, 0.0f);
    a.prefixSum.assign (bins + 1, 0.0);
    a.prefixSquares.assign (bins + 1, 0.0);
    a.dictionary.assign (bins * chord::Analyzer::kNumAtoms, 0.0f);
    a.gram.assign ((size_t) chord::Analyzer::kNumAtoms * chord::Analyzer::kNumAtoms, 0.0f);

    // Frame-to-frame state of the features and the decision.
    std::fill (std::begin (a.noteLevel), std::end (a.noteLevel), 0.0f);
    std::fill (std::begin (a.activation), std::end (a.activation), 0.0f);
    std::fill (std::begin (a.tuningAccumulators), std::end (a.tuningAccumulators), 0.0);
    std::fill (std::begin (a.bassProfile), std::end (a.bassProfile), 0.0f);
    std::fill (std::begin (a.posterior), std::end (a.posterior), 0.0f);
    a.posterior[kNoChord] = 1.0f;
    previousSample = 0.0f;
    diffEnergy = 0.0;
    diffCount = 0;
    // Starting the history at silence lets the first loud frame count as an attack, and the large
    // onset count satisfies the minimum distance between onsets.
    std::fill (std::begin (attackHistory), std::end (attackHistory), kSilenceDb);
    framesSinceOnset = kInitialFramesSinceOnset;
    holdoff = 0;
    currentChord = kNoChord;
    currentBass = -1;
    lastChord = kNoChord;
    lastBass = -1;
    segmentPending = true;
    liveFrame = AnalysisFrame {};
    chord::buildTemplates (a);

    a.builtInstrument = -1;
    a.builtFast = -1;
    // Must follow the allocation of the dictionary, the Gram matrix and the window, and the reset
    // of both markers.
    rebuildChangedModels();

    monoBuffer.assign ((size_t) std::max (1, samplesPerBlock), 0.0f);
    resetOutputs();
}

void VelloranProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    midi.clear();
    // Comes after the clear, which would erase these note-offs, and before the early return, so
    // that even an empty block releases notes left from the last preparation.
    flushPreparedNoteOffs (midi);

    const int numInputs = getTotalNumInputChannels();
    const int numSamples = buffer.getNumSamples();

    for (auto channel = numInputs; channel < buffer.getNumChannels(); ++channel)
        buffer.clear (channel, 0, numSamples);

    const int readableInputs = std::min (numInputs, buffer.getNumChannels());

    // A block longer than announced at preparation is not analysed, since growing the mono buffer
    // here would allocate on the audio thread. The input audio passes through unchanged.
    if (readableInputs <= 0 || numSamples <= 0 || numSamples > (int) monoBuffer.size())
        return;

    copySettings();
    rebuildChangedModels();

    float* mono = monoBuffer.data();
    const float* left = buffer.getReadPointer (0);

    if (readableInputs >= 2)
    {
        const float* right = buffer.getReadPointer (1);

        // Halving each side first is exact and cannot overflow for huge finite samples.
        for (int i = 0; i < numSamples; ++i)
            mono[i] = 0.5f * sanitisedInput (left[i]) + 0.5f * sanitisedInput (right[i]);
    }
    else
    {
        for (int i = 0; i < numSamples; ++i)
            mono[i] = sanitisedInput (left[i]);
    }

    auto& a = analyzer;
    const auto taps = a.firTaps.size();
    const float* tapData = a.firTaps.data();
    float* delay = a.firDelay.data();
    float* ring = a.ring.data();

    // Frames can complete anywhere in a chunk, but the decision is made at its end. A frame
    // finished at sample 130 of a 512-sample block sends its MIDI at sample 191.
    for (int chunkStart = 0; chunkStart < numSamples; chunkStart += kChunkSize)
    {
        const int chunkEnd = std::min (numSamples, chunkStart + kChunkSize);
        bool analysed = false;

        for (int i = chunkStart; i < chunkEnd; ++i)
        {
            const float x = mono[i];
            delay[a.firWrite] = x;
            delay[a.firWrite + taps] = x;

            if (++a.firWrite == taps)
                a.firWrite = 0;

            // The filter output is computed only for the samples that survive decimation. The
            // phase is kept between blocks, so block boundaries do not disturb the spacing.
            if (++a.decimationPhase < a.decimation)
                continue;

            a.decimationPhase = 0;

            // The delay line holds every sample twice, so the newest taps samples are one
            // contiguous stretch starting at the write index.
            const float* history = delay + a.firWrite;
            float y = 0.0f;

            for (size_t t = 0; t < taps; ++t)
                y += history[t] * tapData[t];

            ring[a.ringWrite] = y;
            a.ringWrite = (a.ringWrite + 1) & chord::Analyzer::kRingMask;
            ++a.totalDecimated;

            // Gathers the energy of the first difference over the hop. Differencing favours high
            // frequencies, which makes the start of a note stand out from a sustained low sound.
            const float d = y - previousSample;
            diffEnergy += (double) d * (double) d;
            previousSample = y;
            ++diffCount;

            const int c = a.hopCounter;
            a.hopCounter = c + 1;

            if (c >= chord::Analyzer::kHop - 1)
            {
                a.hopCounter = 0;
                analyseFrame();
                analysed = true;
            }
        }

        if (analysed)
            decideOutput (midi, chunkEnd - 1);
    }
}

// Runs one analysis frame over the newest samples in the ring and leaves the result in liveFrame.
// Since liveFrame persists, the chord state read before smoothing is still that of the previous
// frame.
void VelloranProcessor::analyseFrame() noexcept
{
    auto& a = analyzer;
    const int frameSize = a.fast ? chord::Analyzer::kShortFrame : chord::Analyzer::kLongFrame;
    const int kernelIndex = a.fast ? 1 : 0;

    const float levelDb = chord::assembleFrame (a, frameSize);
    const float maxBin = chord::computePitchSpectrum (a, kernelIndex);
    // The second condition also protects the division by maxBin in updateTuning.
    const bool aboveGate = levelDb > a.gateDb && maxBin > 0.0f;

    const float offset = chord::updateTuning (a, aboveGate, maxBin);
    chord::shiftSpectrum (a, offset);

    // Attack: the energy of the first difference against the quietest of the last three frames.
    const auto attackDb = (float) (10.0 * std::log10 (diffEnergy / std::max (diffCount, 1) + 1.0e-14));
    const float reference = std::min ({ attackHistory[0], attackHistory[1], attackHistory[2] });
    attackHistory[0] = attackHistory[1];
    attackHistory[1] = attackHistory[2];
    attackHistory[2] = attackDb;
    // Cleared after every frame, so each attack level covers one hop and not the whole,
    // overlapping window.
    diffEnergy = 0.0;
    diffCount = 0;

    if (aboveGate && framesSinceOnset >= kMinFramesBetweenOnsets && attackDb - reference > kAttackRiseDb
        && attackDb > a.gateDb - kAttackBelowGateDb)
    {
        framesSinceOnset = 0;
        // Covers 60 % of the hops in a window, rounded up. The count is lowered after smoothing,
        // so the attack frame itself is the first to benefit.
        holdoff = (int) std::ceil (frameSize / (double) chord::Analyzer::kHop * kHoldoffFraction);
    }
    else
    {
        ++framesSinceOnset;
    }

    if (aboveGate)
    {
        chord::whitenSpectrum (a);
        chord::decomposeNotes (a);
    }
    else
    {
        // Closing the gate also discards the warm start, so the next sound is decomposed afresh.
        std::fill (std::begin (a.noteLevel), std::end (a.noteLevel), 0.0f);
        std::fill (std::begin (a.activation), std::end (a.activation), 0.0f);
    }

    const bool sounding = chord::computeNoteFeatures (a, liveFrame);
    const bool active = aboveGate && sounding;

    liveFrame.tuningCents = 100.0f * offset;
    liveFrame.levelDb = levelDb;
    liveFrame.aboveGate = aboveGate;
    // Time of the middle of the window, in seconds since preparation. It is negative until half a
    // window of samples has arrived.
    liveFrame.frameTime = ((double) a.totalDecimated - 0.5 * frameSize) / a.decimatedRate;

    // Must run before smoothChords replaces the chord state: it records whether the attack came
    // out of no-chord. Over an already recognised chord the thinning of low notes in scoreChords
    // is switched off by the large count below.
    if (framesSinceOnset == 0)
        a.attackFromSilence = liveFrame.chordState == kNoChord;

    a.framesSinceAttack = a.attackFromSilence ? framesSinceOnset : 1000;
    const bool noChordWon = chord::scoreChords (a, liveFrame, active);
    chord::smoothChords (a, liveFrame, noChordWon, holdoff);

    if (holdoff > 0)
        --holdoff;
}

// Compares the smoothed chord and optional slash bass with the current output and accepts a
// difference only after it has lasted. Runs after analyseFrame, whose liveFrame it reads, and
// publishes even when nothing changed, so the display and the end of the current segment keep
// moving.
void VelloranProcessor::decideOutput (juce::MidiBuffer& midi, int samplePosition) noexcept
{
    const int s = liveFrame.chordState;
    const bool slashOn = rawValue (slashValue, 0.0f) > 0.5f;
    const int bass = liveFrame.bassPitchClass;
    int f = -1;

    // A slash bass is used only if it belongs to the chord and is not its root: E under C major
    // gives C/E, while D under C major leaves f at -1.
    if (slashOn && chord::isValid (s) && chord::quality (s) != chord::kSingleNoteQuality && bass >= 0
        && bass != chord::root (s) && chord::isChordTone (s, bass))
        f = bass;

    // The frame's own evidence names the same chord as the smoothed state.
    const bool frameAgrees = liveFrame.candidates[0].index == s;

    if (s == currentChord && f == currentBass)
    {
        // Returning to the current output cancels a pending change, so brief flickers do not add
        // up over time.
        pendingCount = 0;
        pendingAgreements = 0;
    }
    else
    {
        if (s == pendingChord && f == pendingBass)
        {
            ++pendingCount;
            // One disagreeing frame resets this count, while pendingCount goes on as long as the
            // smoothed pair stays the same.
            pendingAgreements = frameAgrees ? pendingAgreements + 1 : 0;
        }
        else
        {
            // Any other chord or bass restarts the wait, and this frame already counts as the
            // first of the new pair.
            pendingChord = s;
            pendingBass = f;
            pendingCount = 1;
            pendingAgreements = frameAgrees ? 1 : 0;
        }

        const int needed = s == currentChord ? kBassDebounce : kChordDebounce;
        bool accepted = pendingCount >= needed;

        if (currentChord == kNoChord)
        {
            // Leaving no-chord is debounced too: the first frames of a strum hold only a short
            // stretch of it, and the filter, free to switch right after an attack, follows
            // whatever they suggest (C as Cmaj7, Am as A) with high confidence. A chord is taken
            // once the frames' own evidence has named it five times in a row, or at once when
            // the filter is sure of it and the frame agrees. A single note is not taken while
            // the attack fills too little of the window: it is what is left of a chord whose
            // other notes cannot be resolved yet.
            const bool attackYoung = framesSinceOnset < analyzer.attackSpan;
            accepted = (pendingAgreements >= kChordDebounce
                        || (frameAgrees && liveFrame.chordConfidence >= kSureConfidence))
                       && ! (attackYoung && chord::quality (s) == chord::kSingleNoteQuality);
        }

        if (accepted)
        {
            sendChordChange (midi, s, f, samplePosition);
            currentChord = s;
            currentBass = f;
            // Set before publish runs, which then opens a new history segment with the chord and
            // bass assigned just above.
            segmentPending = true;
        }
    }

    // Chord indices lie below the no-chord state, so the last real chord and its bass stay
    // available after the output has gone back to no-chord.
    if (currentChord < kNoChord)
    {
        lastChord = currentChord;
        lastBass = currentBass;
    }

    publish();
}
