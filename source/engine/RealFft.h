#pragma once

#include <vector>

namespace chord
{
/** Magnitude spectrum of a real frame of 2^order points: a complex FFT of half the length on the
    even and odd samples, unpacked into the N/2 + 1 non-negative frequencies. Twice as little work
    as transforming the real frame as a complex one, no lock and no scratch allocation per call;
    the butterflies run 8 wide where the processor has AVX2. */
class RealFft
{
public:
    /** Sizes the tables for 2^order points (order ≥ 2). Allocates. */
    void prepare (int order);

    int size() const noexcept { return n; }

    /** data holds size() real samples and room for 2 × size() floats. Afterwards data[k] = |X[k]|
        for k = 0..size()/2, and the rest up to 2 × size() is zero. */
    void magnitudes (float* data) noexcept;

private:
    int n = 0;
    int half = 0;
    std::vector<int> bitReversed;
    std::vector<float> stageCos, stageSin;   // per stage of span s: its s/2 twiddles, from offset s/2 - 1
    std::vector<float> unpackCos, unpackSin; // cos and sin of 2πk/n for k < n/2
    std::vector<float> re, im;
};
} // namespace chord
