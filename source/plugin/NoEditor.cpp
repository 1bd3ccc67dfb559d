#include "plugin/Processor.h"

// The processor in programs without a window (the headless tests and tools, velloran-analyze):
// they link this instead of plugin/PluginEntry.cpp, so they link no window code. None of them
// asks for an editor.
juce::AudioProcessorEditor* VelloranProcessor::createEditor()
{
    jassertfalse;
    return nullptr;
}
