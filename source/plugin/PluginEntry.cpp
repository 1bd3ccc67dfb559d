#include "plugin/Processor.h"

// The framework's plug-in factory: every format wrapper creates the processor through this.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VelloranProcessor();
}
