#pragma once

#include "WriterSupport.h"

#include <string>
#include <vector>

namespace analyze
{
/** Segments with times, chord index, bass, both symbols and the label; the mode; the settings;
    the file's duration and rate; and, when the result holds them, the frames. */
std::string formatJson (const AnalysisResult& result,
                        const juce::String& filePath,
                        const std::vector<SettingRecord>& settings);
} // namespace analyze
