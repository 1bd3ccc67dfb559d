/*
 * Turns a real frame into its magnitude spectrum in place. The even and odd samples are packed as
 * the real and imaginary parts of a sequence half as long, transformed by radix-2 stages, then
 * separated into the spectrum of the whole frame. prepare builds the index and twiddle tables and
 * has to run first; until it has, magnitudes returns with the data unchanged. Both scratch arrays
 * belong to the object and are overwritten by each call, so concurrent calls need separate
 * objects.
 */
#include "engine/RealFft.h"

#include <cmath>
#include <cstring>

namespace chord
{
namespace
{
constexpr double kTwoPi = 6.283185307179586476925286766559;

/** Radix-2 decimation in time over split real and imaginary arrays already in bit-reversed order.
    Twiddles of each stage are contiguous, so the inner loop vectorises. */
inline __attribute__ ((always_inline)) void butterflies (float* re, float* im, int m, const float* cosines, const float* sines) noexcept
{
    for (int span = 2; span <= m; span *= 2)
    {
        const int h = span / 2;
        // The earlier stages hold 1 + 2 + ... + h/2 = h - 1 twiddles, so this stage starts there:
        // span 8 has h = 4 and reads entries 3 to 6.
        const float* wr = cosines + (h - 1);
        const float* wi = sines + (h - 1);

        for (int start = 0; start < m; start += span)
        {
            float* ar = re + start;
            float* ai = im + start;
            float* br = ar + h;
            float* bi = ai + h;

            for (int j = 0; j < h; ++j)
            {
                const float tr = wr[j] * br[j] - wi[j] * bi[j];
                const float ti = wr[j] * bi[j] + wi[j] * br[j];
                // The lower half is written first because it still needs the old ar[j] and ai[j].
                br[j] = ar[j] - tr;
                bi[j] = ai[j] - ti;
                ar[j] = ar[j] + tr;
                ai[j] = ai[j] + ti;
            }
        }
    }
}

__attribute__ ((target ("avx2"))) void butterfliesAvx2 (float* re, float* im, int m, const float* c, const float* s) noexcept
{
    butterflies (re, im, m, c, s);
}

void butterfliesBaseline (float* re, float* im, int m, const float* c, const float* s) noexcept
{
    butterflies (re, im, m, c, s);
}

bool detectAvx2() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0;
}

const bool hasAvx2 = detectAvx2();
} // namespace

void RealFft::prepare (int order)
{
    n = 1 << order;
    half = n / 2;
    bitReversed.assign ((size_t) half, 0);
    int bits = 0;

    while ((1 << bits) < half)
        ++bits;

    for (int i = 0; i < half; ++i)
    {
        int r = 0;

        // Mirrors the low bits of i: with half = 8 and bits = 3, i = 3 (011) gives r = 6 (110).
        for (int b = 0; b < bits; ++b)
            r |= ((i >> b) & 1) << (bits - 1 - b);

        bitReversed[(size_t) i] = r;
    }

    // The stages need half - 1 entries together; the lower bound of 1 keeps the tables non-empty
    // when half is 1.
    stageCos.assign ((size_t) std::max (1, half - 1), 0.0f);
    stageSin.assign ((size_t) std::max (1, half - 1), 0.0f);

    for (int span = 2; span <= half; span *= 2)
    {
        for (int j = 0; j < span / 2; ++j)
        {
            const double angle = -kTwoPi * j / span;
            stageCos[(size_t) (span / 2 - 1 + j)] = (float) std::cos (angle);
            stageSin[(size_t) (span / 2 - 1 + j)] = (float) std::sin (angle);
        }
    }

    unpackCos.assign ((size_t) half, 0.0f);
    unpackSin.assign ((size_t) half, 0.0f);

    for (int k = 0; k < half; ++k)
    {
        unpackCos[(size_t) k] = (float) std::cos (kTwoPi * k / n);
        unpackSin[(size_t) k] = (float) std::sin (kTwoPi * k / n);
    }

    re.assign ((size_t) half, 0.0f);
    im.assign ((size_t) half, 0.0f);
}

void RealFft::magnitudes (float* data) noexcept
{
    if (n < 4)
        return;

    const int m = half;
    float* zr = re.data();
    float* zi = im.data();

    // z[j] = x[2j] + i·x[2j + 1], stored in bit-reversed order.
    for (int j = 0; j < m; ++j)
    {
        const int r = bitReversed[(size_t) j];
        zr[r] = data[2 * j];
        zi[r] = data[2 * j + 1];
    }

    if (hasAvx2)
        butterfliesAvx2 (zr, zi, m, stageCos.data(), stageSin.data());
    else
        butterfliesBaseline (zr, zi, m, stageCos.data(), stageSin.data());

    // X[k] = E[k] + e^(-2πik/n)·O[k], with E and O the spectra of the even and odd samples:
    // E[k] = (Z[k] + conj Z[m-k]) / 2, O[k] = (Z[k] - conj Z[m-k]) / 2i.
    data[0] = std::abs (zr[0] + zi[0]);
    // At k = m the twiddle is -1, so the odd part is subtracted. Overwriting data is possible from
    // here on because the samples were already copied into the scratch arrays.
    data[m] = std::abs (zr[0] - zi[0]);

    for (int k = 1; k < m; ++k)
    {
        const float ar = zr[k], ai = zi[k];
        // The minus sign forms conj Z[m-k]; the one on unpackSin below turns the stored positive
        // angle into e^(-2πik/n).
        const float br = zr[m - k], bi = -zi[m - k];
        const float er = 0.5f * (ar + br), ei = 0.5f * (ai + bi);
        const float orr = 0.5f * (ai - bi), oi = -0.5f * (ar - br);
        const float c = unpackCos[(size_t) k], s = -unpackSin[(size_t) k];
        const float xr = er + c * orr - s * oi;
        const float xi = ei + c * oi + s * orr;
        data[k] = std::sqrt (xr * xr + xi * xi);
    }

    // Clears everything after the last bin: n = 8 has bins 0 to 4, so the remaining 11 of 16
    // floats become zero.
    std::memset (data + m + 1, 0, sizeof (float) * (size_t) (2 * n - m - 1));
}
} // namespace chord
