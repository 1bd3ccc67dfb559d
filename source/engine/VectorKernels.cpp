/*
 * Multiplies a square matrix by a vector, with the matrix first rearranged into column panels by
 * makeGramPanels. gramProduct then walks those panels with either an AVX2 or an SSE2 loop, chosen
 * by a flag set at load time. Both loops hold the 32 sums of a panel in registers and store them
 * once the panel is done. The panels are a copy, so a changed matrix has to be laid out again
 * before the next product.
 */
#include "engine/VectorKernels.h"

#include <algorithm>
#include <immintrin.h>

namespace chord::vec
{
namespace
{
// The panels must cover all atoms, and the padding must stay smaller than one panel: 160 - 159 =
// 1. A different atom count may need a different kNumPanels.
static_assert (kPaddedAtoms >= kAtoms && kPaddedAtoms - kAtoms < kPanelWidth);

// Separate multiply and add (never a fused multiply-add), so each partial sum is rounded exactly
// as in the scalar loop.
__attribute__ ((target ("avx2"))) void gramProductAvx2 (const float* panels, const float* x, float* out) noexcept
{
    for (int p = 0; p < kNumPanels; ++p)
    {
        const float* row = panels + p * kAtoms * kPanelWidth;
        __m256 s0 = _mm256_setzero_ps(), s1 = s0, s2 = s0, s3 = s0;

        for (int k = 0; k < kAtoms; ++k, row += kPanelWidth)
        {
            // Row k of the panel is scaled by x[k] and added to 32 outputs at once, so each output
            // gathers its column term by term in ascending k.
            const __m256 xk = _mm256_set1_ps (x[k]);
            s0 = _mm256_add_ps (s0, _mm256_mul_ps (_mm256_loadu_ps (row), xk));
            s1 = _mm256_add_ps (s1, _mm256_mul_ps (_mm256_loadu_ps (row + 8), xk));
            s2 = _mm256_add_ps (s2, _mm256_mul_ps (_mm256_loadu_ps (row + 16), xk));
            s3 = _mm256_add_ps (s3, _mm256_mul_ps (_mm256_loadu_ps (row + 24), xk));
        }

        // The last panel writes out[128] to out[159], which is why out needs the padded length.
        float* o = out + p * kPanelWidth;
        _mm256_storeu_ps (o, s0);
        _mm256_storeu_ps (o + 8, s1);
        _mm256_storeu_ps (o + 16, s2);
        _mm256_storeu_ps (o + 24, s3);
    }
}

// Eight registers of four lanes replace four of eight. Each lane must add the same terms in the
// same order as the AVX2 loop, so a change to one loop belongs in both.
void gramProductSse2 (const float* panels, const float* x, float* out) noexcept
{
    for (int p = 0; p < kNumPanels; ++p)
    {
        const float* row = panels + p * kAtoms * kPanelWidth;
        __m128 s0 = _mm_setzero_ps(), s1 = s0, s2 = s0, s3 = s0, s4 = s0, s5 = s0, s6 = s0, s7 = s0;

        for (int k = 0; k < kAtoms; ++k, row += kPanelWidth)
        {
            const __m128 xk = _mm_set1_ps (x[k]);
            s0 = _mm_add_ps (s0, _mm_mul_ps (_mm_loadu_ps (row), xk));
            s1 = _mm_add_ps (s1, _mm_mul_ps (_mm_loadu_ps (row + 4), xk));
            s2 = _mm_add_ps (s2, _mm_mul_ps (_mm_loadu_ps (row + 8), xk));
            s3 = _mm_add_ps (s3, _mm_mul_ps (_mm_loadu_ps (row + 12), xk));
            s4 = _mm_add_ps (s4, _mm_mul_ps (_mm_loadu_ps (row + 16), xk));
            s5 = _mm_add_ps (s5, _mm_mul_ps (_mm_loadu_ps (row + 20), xk));
            s6 = _mm_add_ps (s6, _mm_mul_ps (_mm_loadu_ps (row + 24), xk));
            s7 = _mm_add_ps (s7, _mm_mul_ps (_mm_loadu_ps (row + 28), xk));
        }

        float* o = out + p * kPanelWidth;
        _mm_storeu_ps (o, s0);
        _mm_storeu_ps (o + 4, s1);
        _mm_storeu_ps (o + 8, s2);
        _mm_storeu_ps (o + 12, s3);
        _mm_storeu_ps (o + 16, s4);
        _mm_storeu_ps (o + 20, s5);
        _mm_storeu_ps (o + 24, s6);
        _mm_storeu_ps (o + 28, s7);
    }
}

bool detectAvx2() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0;
}

// Decided once when the library is loaded, never on the audio thread.
const bool hasAvx2 = detectAvx2();
} // namespace

void makeGramPanels (const float* gram, float* panels) noexcept
{
    for (int p = 0; p < kNumPanels; ++p)
    {
        for (int k = 0; k < kAtoms; ++k)
        {
            float* destination = panels + (p * kAtoms + k) * kPanelWidth;

            for (int c = 0; c < kPanelWidth; ++c)
            {
                const int column = p * kPanelWidth + c;
                // Panel 4 with c = 31 gives column 159, which the matrix lacks; without the test
                // the read would land on the next row's first element, or past the end after the
                // last row.
                destination[c] = column < kAtoms ? gram[k * kAtoms + column] : 0.0f;
            }
        }
    }
}

// out must not overlap x: each panel reads the whole of x again after the previous panel's sums
// have been stored.
void gramProduct (const float* panels, const float* x, float* out) noexcept
{
    if (hasAvx2)
        gramProductAvx2 (panels, x, out);
    else
        gramProductSse2 (panels, x, out);
}

bool usesAvx2() noexcept
{
    return hasAvx2;
}
} // namespace chord::vec
