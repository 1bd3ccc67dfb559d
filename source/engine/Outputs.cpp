#include "plugin/Processor.h"

// Placeholder until the outputs land.

void VelloranProcessor::resetOutputs() {}

void VelloranProcessor::flushPreparedNoteOffs (juce::MidiBuffer&) noexcept {}

void VelloranProcessor::sendChordChange (juce::MidiBuffer&, int, int, int) noexcept {}

void VelloranProcessor::publish() noexcept {}

std::vector<ChordSegment> VelloranProcessor::getSegments() const
{
    return {};
}

DisplaySnapshot VelloranProcessor::getSnapshot() const
{
    const juce::SpinLock::ScopedLockType lock (snapshotLock);
    return publishedSnapshot;
}

void VelloranProcessor::requestHistoryClear() noexcept
{
    clearRequested.exchange (true);
}
