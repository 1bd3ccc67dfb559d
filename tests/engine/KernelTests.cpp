// The fast inner loops against the plain computations they replace.

#include "engine/RealFft.h"
#include "engine/VectorKernels.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <random>
#include <vector>

// Runs two optimised routines and straightforward reference computations on the same random input,
// drawn from fixed seeds. The transform test gives one frame to the JUCE FFT and to chord::RealFft
// and allows an error relative to the largest magnitude. The Gram test packs a symmetric matrix
// into panels, multiplies it by a vector and demands exact equality with a scalar loop.
TEST (Kernels, RealFftMagnitudesMatchTheFrameworkTransform)
{
    std::mt19937 rng (7);
    std::normal_distribution<float> noise;

    for (int order : { 2, 11, 12 })
    {
        SCOPED_TRACE (order);
        const int n = 1 << order;

        // Windowed noise plus a strong tone between two bins: every bin matters.
        std::vector<float> frame ((size_t) (2 * n), 0.0f);

        for (int i = 0; i < n; ++i)
        {
            const double t = (double) i / n;
            frame[(size_t) i] = (float) ((0.5 - 0.5 * std::cos (6.283185307179586 * t))
                                         * (noise (rng) + 40.0 * std::sin (6.283185307179586 * 100.37 * t)));
        }

        auto expected = frame;
        juce::dsp::FFT (order).performFrequencyOnlyForwardTransform (expected.data(), true);

        chord::RealFft fft;
        fft.prepare (order);
        ASSERT_EQ (fft.size(), n);
        auto actual = frame;
        fft.magnitudes (actual.data());

        float peak = 0.0f;

        for (int k = 0; k <= n / 2; ++k)
            peak = std::max (peak, expected[(size_t) k]);

        for (int k = 0; k <= n / 2; ++k)
            ASSERT_NEAR (actual[(size_t) k], expected[(size_t) k], 2.0e-6f * peak) << "bin " << k;

        // The transform works in place on 2n floats, so everything above bin n / 2 must be cleared
        // too. For order 2, n is 4 and indices 3 to 7 must be zero.
        for (int k = n / 2 + 1; k < 2 * n; ++k)
            ASSERT_EQ (actual[(size_t) k], 0.0f) << "index " << k;
    }
}

TEST (Kernels, GramProductIsBitIdenticalToTheScalarSum)
{
    constexpr int n = chord::vec::kAtoms;
    std::mt19937 rng (11);
    std::uniform_real_distribution<float> value (0.0f, 1.0f);
    std::vector<float> gram ((size_t) (n * n));

    for (int j = 0; j < n; ++j)
        for (int k = j; k < n; ++k)
            gram[(size_t) (j * n + k)] = gram[(size_t) (k * n + j)] = value (rng);

    std::vector<float> panels ((size_t) chord::vec::kGramPanelsSize);
    chord::vec::makeGramPanels (gram.data(), panels.data());

    float x[n];

    for (auto& v : x)
        v = value (rng) * 1.0e-3f;

    float out[chord::vec::kPaddedAtoms];
    chord::vec::gramProduct (panels.data(), x, out);

    for (int i = 0; i < n; ++i)
    {
        // The order the decomposition specifies: ascending k, each product rounded before adding.
        volatile float sum = 0.0f;

        for (int k = 0; k < n; ++k)
        {
            // The volatile store forces this rounding; a fused multiply-add would round once and
            // could differ in the last bit.
            volatile float product = gram[(size_t) (k * n + i)] * x[k];
            sum = sum + product;
        }

        ASSERT_EQ (out[i], sum) << "atom " << i;
    }

    // The output is padded beyond the atoms and starts uninitialised, so this zero must have been
    // written by gramProduct.
    EXPECT_EQ (out[n], 0.0f);
}
