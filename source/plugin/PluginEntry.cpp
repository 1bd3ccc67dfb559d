#include "editor/Editor.h"
#include "plugin/Processor.h"

// Where the processor meets its window. Compiled into the plug-in and into the programs that
// open the window; headless programs link plugin/NoEditor.cpp instead, so the processor and the
// engine need no window code.

// The framework's plug-in factory: every format wrapper creates the processor through this.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VelloranProcessor();
}

juce::AudioProcessorEditor* VelloranProcessor::createEditor()
{
    return new VelloranEditor (*this);
}
