#pragma once

#include "engine/Analyzer.h"

/* Pitch spectrum, tuning and whitening: from the windowed frame to a tuned, whitened spectrum
   in pitch bins of a third of a semitone.

   Reads   `fftBuffer` (the windowed frame; the FFT overwrites it with magnitudes), `kernels`,
           `ffts`, `settings.tuning` and `settings.referenceHz`.
   Writes  `binEnergy` (the pitch spectrum), `tuningAccumulators`, `tunedEnergy` (shifted by the
           tuning offset), `prefixSum` and `prefixSquares` (scratch), `whitened`.
   Prepares the projection kernels and FFTs for both frame sizes and sizes the per-bin buffers. */

namespace chord
{
/** Builds both kernels and FFTs for the prepared bin count, sizes the per-bin buffers and
    forgets the tuning. Allocates. */
void preparePitchBins (Analyzer& analyzer);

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

} // namespace chord
