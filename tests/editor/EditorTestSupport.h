#pragma once

#include "common/ProcessorTestSupport.h"
#include "editor/Editor.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

/** A processor with an open editor; the audio thread never runs, so the tests publish snapshots
    and histories by hand and drive the refresh with tick(). */
class EditorFixture : public ::testing::Test
{
protected:
    void SetUp() override { editor = std::make_unique<VelloranEditor> (processor); }
    void TearDown() override { editor.reset(); }

    void setParameter (const char* id, float plainValue)
    {
        ASSERT_TRUE (testsupport::setPlainValue (processor, id, plainValue)) << id;
    }

    void publish (const DisplaySnapshot& snapshot)
    {
        const juce::SpinLock::ScopedLockType lock (processor.snapshotLock);
        processor.publishedSnapshot = snapshot;
    }

    /** Publishes a snapshot with this output chord and last chord. */
    void publishChord (int current, int currentBass, int last = 264, int lastBass = -1)
    {
        DisplaySnapshot s;
        s.currentChord = current;
        s.currentBass = currentBass;
        s.lastChord = last;
        s.lastBass = lastBass;
        s.aboveGate = true;
        s.levelDb = -20.0f;
        publish (s);
    }

    void setHistory (const std::vector<ChordSegment>& segments)
    {
        const juce::SpinLock::ScopedLockType lock (processor.snapshotLock);

        for (size_t k = 0; k < segments.size(); ++k)
            processor.history[k] = segments[k];

        processor.historyCount = (int) segments.size();
        processor.historyNewest = juce::jmax ((int) segments.size() - 1, 0);
    }

    void tick (int times = 1)
    {
        for (int i = 0; i < times; ++i)
            editor->tick();
    }

    VelloranProcessor processor;
    std::unique_ptr<VelloranEditor> editor;
};
