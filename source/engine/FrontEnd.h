#pragma once

#include "engine/Engine.h"

#include <vector>

/* Front end: from the host's input channels to the windowed frame.

   Reads   the input block, `settings.speed` (through the window), `decimation`, `firTaps`.
   Writes  monoBuffer; the filter state (`firDelay`, `firWrite`, `decimationPhase`, the high-pass
           `highPass` and `inputStarted`), the ring
           (`ring`, `ringWrite`, `totalDecimated`) and `hopCounter`; the attack accumulators
           (`previousSample`, `diffEnergy`, `diffCount`) that Onsets reads once per frame, and
           each completed hop's energy (`hopEnergy`, `hopEnergies`, `newestHop`);
           `fftBuffer` with the windowed frame; `window` and `windowSum`, and the short frame's
           `shortWindow` for a strum's first frames with the long window.
   Prepares the decimation factor and filter, the ring, the analysed note range (`lowNote`,
           `highNote`, `numNotes`, `numBins`), `fftBuffer` and `window`. */

namespace chord
{
/** Sets the decimation for the sample rate, builds the anti-alias filter, zeroes the ring and
    sets the analysed note range and bin count; sizes `fftBuffer` and `window`. Allocates. */
void prepareFrontEnd (Analyzer& analyzer, double sampleRate);

/** The Blackman-windowed sinc low-pass for decimation by the given factor, normalised to unity
    gain at DC; a single tap of 1 for a factor of 1. */
std::vector<float> makeDecimationFilter (int decimation);

/** The periodic Hann window for the current frame size (no-op until `window` is sized). */
void buildWindow (Analyzer& analyzer) noexcept;

/** Mixes the input to mono (the mean of both channels, or the left one alone when `right` is
    nullptr), with non-finite samples replaced by 0 and absurd ones limited. */
void mixToMono (float* mono, const float* left, const float* right, int numSamples) noexcept;

/** Feeds mono[from..to) through the anti-alias filter and the DC and sub-audio high-pass (both
    settled on the first sample after the preparation); every decimated sample goes into the ring
    and the attack accumulators. Stops right after a sample that completes a hop. Returns the
    index of the first sample not consumed and sets `hopCompleted`. */
int decimate (Engine& engine, const float* mono, int from, int to, bool& hopCompleted) noexcept;

/** Copies the newest frameSize ring samples, windowed, into fftBuffer; returns the frame level
    in dB (-120 for digital silence). A short frame with the long-window setting is windowed
    with `shortWindow`. */
float assembleFrame (Analyzer& analyzer, int frameSize) noexcept;

} // namespace chord
