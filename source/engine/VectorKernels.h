#pragma once

namespace chord
{
/** Inner loops of the per-frame analysis, compiled for the x86-64 baseline (SSE2) and again for
    AVX2; the wider version is chosen at run time when the processor has it. Both keep the order
    in which each output sums its terms, and neither fuses a multiply with its add, so the two give
    bit-identical results to each other and to the plain loops they replace. */
namespace vec
{
/** Number of atoms of the note decomposition. */
constexpr int kAtoms = 159;

/** The Gram matrix as the product kernel reads it: five panels of 32 columns, each panel holding
    its 32 columns of all 159 rows one row after the other, so the kernel streams through memory
    once per product while 32 sums stay in registers. Column 159 is zero. */
constexpr int kPanelWidth = 32;
constexpr int kNumPanels = 5;
constexpr int kPaddedAtoms = kPanelWidth * kNumPanels;
constexpr int kGramPanelsSize = kNumPanels * kAtoms * kPanelWidth;

/** Lays out the 159 × 159 row-major gram as panels (kGramPanelsSize floats). */
void makeGramPanels (const float* gram, float* panels) noexcept;

/** out[i] = sum over k = 0..158, in ascending k, of gram[k][i] × x[k], for i = 0..159 (out[159]
    is 0). The Gram matrix is symmetric, so this is also row i times x, summed in the order of a
    plain dot product. out holds kPaddedAtoms floats. */
void gramProduct (const float* panels, const float* x, float* out) noexcept;

/** True when gramProduct runs its AVX2 version on this processor. */
bool usesAvx2() noexcept;
} // namespace vec
} // namespace chord
