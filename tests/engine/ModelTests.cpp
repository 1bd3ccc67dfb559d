#include "EngineHarness.h"

#include "theory/Chords.h"

#include <cmath>

using enginetest::Harness;

namespace
{
constexpr int kAtoms = chord::Analyzer::kNumAtoms;

std::vector<int> kernelBins (const chord::Analyzer::Kernel& k, int pitchBin)
{
    std::vector<int> bins;
    const int count = k.rowStart[(size_t) pitchBin + 1] - k.rowStart[(size_t) pitchBin];

    for (int m = 0; m < count; ++m)
        bins.push_back (k.startBin[(size_t) pitchBin] + m);

    return bins;
}
} // namespace

TEST (Kernels, LowPitchBinsReadTheNearestFftBinsAt12kHz)
{
    Harness h (48000.0); // decimated to 12000 Hz
    h.prepare();
    const auto& a = h.analyzer();
    ASSERT_DOUBLE_EQ (a.decimatedRate, 12000.0);

    EXPECT_EQ (kernelBins (a.kernels[0], 0), (std::vector<int> { 20, 21 }));
    EXPECT_EQ (kernelBins (a.kernels[0], 1), (std::vector<int> { 21, 22 }));

    for (int bin = 0; bin < 3; ++bin)
        EXPECT_EQ (kernelBins (a.kernels[1], bin), (std::vector<int> { 10, 11 })) << bin;

    // Every kernel stays inside the non-negative spectrum without the DC bin.
    for (int k = 0; k < 2; ++k)
    {
        const auto& kernel = a.kernels[k];
        const int maxBin = (k == 0 ? 4096 : 2048) / 2 - 1;
        EXPECT_EQ (kernel.rowStart.back(), (int) kernel.weights.size());

        for (int j = 0; j < a.numBins; ++j)
        {
            const auto bins = kernelBins (kernel, j);
            ASSERT_FALSE (bins.empty()) << j;
            EXPECT_GE (bins.front(), 1);
            EXPECT_LE (bins.back(), maxBin);
        }
    }
}

TEST (Dictionary, AtomsAreUnitNormAndInstrumentsChooseTheModels)
{
    Harness h (48000.0);
    h.prepare();
    auto& a = h.analyzer();
    const std::vector<float> block (64, 0.0f);

    std::vector<float> atoms[4];

    for (int instrument = 0; instrument < 4; ++instrument)
    {
        h.set ("instrument", (float) instrument);
        h.feed (block);
        ASSERT_EQ (a.builtInstrument, instrument);
        atoms[instrument] = a.dictionary;

        for (int atom = 0; atom < kAtoms; ++atom)
        {
            double norm = 0.0;

            for (int k = 0; k < a.numBins; ++k)
                norm += (double) a.dictionary[(size_t) (k * kAtoms + atom)] * a.dictionary[(size_t) (k * kAtoms + atom)];

            ASSERT_NEAR (norm, 1.0, 1.0e-5) << "instrument " << instrument << " atom " << atom;
            ASSERT_NEAR (a.gram[(size_t) (atom * kAtoms + atom)], 1.0f, 1.0e-5f);
        }

        for (int j = 0; j < kAtoms; ++j)
            for (int k = 0; k < j; ++k)
                ASSERT_EQ (a.gram[(size_t) (j * kAtoms + k)], a.gram[(size_t) (k * kAtoms + j)]);
    }

    EXPECT_EQ (atoms[0], atoms[1]);
    EXPECT_NE (atoms[2], atoms[0]);
    EXPECT_NE (atoms[3], atoms[0]);

    // Without the inharmonic stretch the 16th harmonic of C2 (in the atom of model 2, whose
    // overtones decay slowest) peaks exactly four octaves up, on the centre bin of C6; the
    // stretched string puts it about 22 cents higher, on the next bin.
    const auto peakNear = [&] (const std::vector<float>& dict, int atom, int centre) {
        int best = centre - 2;

        for (int k = centre - 2; k <= centre + 2; ++k)
            if (dict[(size_t) (k * kAtoms + atom)] > dict[(size_t) (best * kAtoms + atom)])
                best = k;

        return best;
    };
    const int c6Bin = 3 * (84 - 35) + 1;
    EXPECT_EQ (peakNear (atoms[3], 2, c6Bin), c6Bin);
    EXPECT_EQ (peakNear (atoms[0], 2, c6Bin), c6Bin + 1);
}

TEST (Templates, ChordAndBassLogProbabilities)
{
    Harness h (44100.0);
    h.prepare();
    const auto& a = h.analyzer();

    // C major: C, E and G weighted 1.15, 1, 0.9 over 89.2 % of the mass.
    EXPECT_NEAR (a.chordTemplates[0][0], std::log (0.892 * 1.15 / 3.05), 1.0e-6);
    EXPECT_NEAR (a.chordTemplates[0][4], std::log (0.892 / 3.05), 1.0e-6);
    EXPECT_NEAR (a.chordTemplates[0][7], std::log (0.892 * 0.9 / 3.05), 1.0e-6);
    EXPECT_FLOAT_EQ (a.chordTemplates[0][1], -4.422848701477051f);

    // The single note C as the lowest note.
    EXPECT_FLOAT_EQ (a.bassTemplates[3][0], -0.08338160812854767f);

    for (int p = 1; p < 12; ++p)
        EXPECT_NEAR (a.bassTemplates[3][p], std::log (0.08 / 11.0), 1.0e-6);

    // A minor (root 9): root, other chord tones and the rest.
    EXPECT_FLOAT_EQ (a.bassTemplates[199][9], -0.4155154526233673f);
    EXPECT_NEAR (a.bassTemplates[199][0], std::log (0.27 / 2.0), 1.0e-6);
    EXPECT_NEAR (a.bassTemplates[199][2], std::log (0.07 / 9.0), 1.0e-6);

    // Every template is a distribution over the twelve pitch classes.
    for (int e = 0; e < 264; ++e)
    {
        double chroma = 0.0;
        double bass = 0.0;

        for (int p = 0; p < 12; ++p)
        {
            chroma += std::exp ((double) a.chordTemplates[e][p]);
            bass += std::exp ((double) a.bassTemplates[e][p]);
        }

        ASSERT_NEAR (chroma, 1.0, 1.0e-5) << e;
        ASSERT_NEAR (bass, 1.0, 1.0e-5) << e;
    }
}

TEST (Templates, SupersetLists)
{
    Harness h (44100.0);
    h.prepare();
    const auto& a = h.analyzer();

    // C major lies in C7, Cmaj7, C6, Cadd9, C9, Cmaj9, Fmaj9, Am7 and Am9.
    EXPECT_EQ (a.supersets[0], (std::vector<short> { 4, 5, 11, 13, 14, 15, 125, 204, 214 }));

    // The single note C lies in every chord containing C.
    std::vector<short> withC;

    for (int e = 0; e < 264; ++e)
        if (e != 3 && chord::isChordTone (e, 0))
            withC.push_back ((short) e);

    EXPECT_EQ (a.supersets[3], withC);

    // A power chord's list holds its major and minor triads but never itself.
    const auto& c5 = a.supersets[2];
    EXPECT_NE (std::find (c5.begin(), c5.end(), 0), c5.end());
    EXPECT_NE (std::find (c5.begin(), c5.end(), 1), c5.end());
    EXPECT_EQ (std::find (c5.begin(), c5.end(), 2), c5.end());
}
