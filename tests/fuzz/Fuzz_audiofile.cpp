// Arbitrary bytes as an audio file for the command-line analyser: it must fail cleanly or analyse,
// never crash, hang or leak.
#include "FileAnalysis.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& proc = fuzz::processor();

    // The analyser reads real files; a file in memory-backed storage keeps this fast.
    static const juce::File file = juce::File ("/dev/shm").isDirectory()
                                       ? juce::File ("/dev/shm").getNonexistentChildFile ("velloran-fuzz", ".bin")
                                       : juce::File::createTempFile (".bin");
    file.replaceWithData (data, size);

    analyze::AnalysisResult result;
    juce::String error;
    const bool ok = analyze::analyseFile (proc, file, 512, false, {}, result, error);
    if (! ok)
        fuzz::check (error.isNotEmpty(), "a failure says why");
    else
        for (const auto& s : result.segments)
            fuzz::check (s.chord >= 0 && s.chord <= 264 && s.start <= s.end + 1.0e-9, "segments sane");
    return 0;
}
