#pragma once

#include "common/GuitarSynth.h"
#include "common/ProcessorTestSupport.h"
#include "engine/ChordScores.h"
#include "engine/NoteDecomposition.h"
#include "engine/OutputDecision.h"
#include "plugin/Processor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

/** Drives the output decision alone, so the debounce can be driven with exact chord-state
    sequences. The frames are those of a played chord: their notes explain the sound. */
struct EngineTestAccess
{
    static void decide (VelloranProcessor& p, int chordState, int bassPitchClass, float confidence = 1.0f,
                        bool frameAgrees = true, int sibling = -1, float siblingProbability = 0.0f)
    {
        juce::MidiBuffer midi;
        p.liveFrame.chordState = chordState;
        p.liveFrame.chordConfidence = confidence;
        std::fill (std::begin (p.analyzer.posterior), std::end (p.analyzer.posterior), 0.0f);
        p.analyzer.posterior[chordState] = confidence;

        if (sibling >= 0)
            p.analyzer.posterior[sibling] = siblingProbability;

        std::fill (std::begin (p.analyzer.likelihood), std::end (p.analyzer.likelihood), 1.0f);
        p.liveFrame.candidates[0].index = frameAgrees ? chordState : 264 - 1 - chordState;
        p.liveFrame.bassPitchClass = bassPitchClass;
        p.analyzer.explainedShare = 1.0f;
        chord::decideOutput (p, midi, 0);
    }
};

namespace enginetest
{
/** What the engine showed after one analysed frame. */
struct FrameRecord
{
    AnalysisFrame frame;
    int currentChord = 264;
    int currentBass = -1;
    int lastChord = 264;
    int holdoff = 0;
    int framesSinceOnset = 0;
    int framesSinceStrumPeak = 0;
    bool strumWindow = false; ///< read through the short window after a strong strum
    float bassWeight = 0.0f; ///< the largest bass-profile weight
    double time = 0.0;       ///< seconds of input fed when the frame was analysed
};

/** A processor fed from a signal in host-sized blocks, recording every analysed frame. */
class Harness
{
public:
    explicit Harness (double rate = 48000.0, int blockSize = 64, int channels = 2)
        : sampleRate (rate), block (blockSize), numChannels (channels)
    {
        processor = testsupport::makeProcessor (channels);
        EXPECT_EQ (processor->getTotalNumInputChannels(), std::min (channels, 2));
    }

    void set (const char* id, float plainValue)
    {
        ASSERT_TRUE (testsupport::setPlainValue (*processor, id, plainValue)) << id;
    }

    void prepare() { processor->prepareToPlay (sampleRate, block); }

    /** Feeds the signal (the same on every input channel unless a second one is given) and
        records every frame. Only one frame can fall into a block as long as the block is no
        longer than 256 decimated samples. */
    std::vector<FrameRecord> feed (const std::vector<float>& left, const std::vector<float>* right = nullptr,
                                   const std::vector<float>* third = nullptr)
    {
        std::vector<FrameRecord> records;
        const int channels = third != nullptr ? 3 : numChannels;
        juce::AudioBuffer<float> buffer (channels, block);
        juce::MidiBuffer midi;
        midi.ensureSize (4096);
        auto& a = processor->analyzer;

        for (size_t start = 0; start < left.size(); start += (size_t) block)
        {
            const int n = (int) std::min ((size_t) block, left.size() - start);
            buffer.setSize (channels, n, false, false, true);

            for (int i = 0; i < n; ++i)
            {
                const size_t k = start + (size_t) i;
                buffer.setSample (0, i, left[k]);

                if (channels > 1)
                    buffer.setSample (1, i, right != nullptr ? (*right)[k] : left[k]);

                if (channels > 2)
                    buffer.setSample (2, i, (*third)[k]);
            }

            const auto framesBefore = a.totalDecimated / chord::Analyzer::kHop;
            processor->processBlock (buffer, midi);
            ++blocksFed;

            if (a.totalDecimated / chord::Analyzer::kHop != framesBefore)
            {
                FrameRecord r;
                r.frame = processor->liveFrame;
                r.currentChord = processor->currentChord;
                r.currentBass = processor->currentBass;
                r.lastChord = processor->lastChord;
                r.holdoff = processor->holdoff;
                r.framesSinceOnset = processor->framesSinceOnset;
                r.framesSinceStrumPeak = processor->framesSinceStrumPeak;
                r.strumWindow = processor->strumWindow;
                r.bassWeight = *std::max_element (std::begin (a.bassProfile), std::end (a.bassProfile));
                r.time = (double) (start + (size_t) n) / sampleRate;
                records.push_back (r);
            }
        }

        return records;
    }

    VelloranProcessor& proc() { return *processor; }
    chord::Analyzer& analyzer() { return processor->analyzer; }

    double sampleRate;
    int block;
    int numChannels;
    int blocksFed = 0;

private:
    std::unique_ptr<VelloranProcessor> processor;
};

inline testsynth::StrumOptions optionsAt (double rate)
{
    testsynth::StrumOptions o;
    o.sampleRate = rate;
    return o;
}

/** The output chord shown for most of the frames in [from, to) seconds of input. */
inline int dominantOutput (const std::vector<FrameRecord>& records, double from, double to)
{
    int counts[265] {};

    for (const auto& r : records)
        if (r.time >= from && r.time < to && r.currentChord >= 0 && r.currentChord <= 264)
            ++counts[r.currentChord];

    int best = 264;

    for (int c = 0; c < 265; ++c)
        if (counts[c] > counts[best])
            best = c;

    return best;
}
} // namespace enginetest
