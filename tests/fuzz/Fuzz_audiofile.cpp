// Arbitrary bytes as an audio file for the command-line analyser: it must fail cleanly or analyse,
// never crash, hang or leak.
#include "FileAnalysis.h"
#include "FuzzSupport.h"
#include "InputFiles.h"

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& proc = fuzz::processor();

    // The readers are chosen by file name, so the first byte picks the extension and the rest is
    // the file. The analyser reads real files; memory-backed storage keeps this fast.
    static const char* const extensions[] = { ".wav", ".aiff", ".flac", ".ogg", ".mp3" };
    if (size == 0)
        return 0;
    static const juce::File folder = juce::File ("/dev/shm").isDirectory() ? juce::File ("/dev/shm")
                                                                           : juce::File::getSpecialLocation (juce::File::tempDirectory);
    const auto file = folder.getChildFile (juce::String ("velloran-fuzz-") + juce::String (getpid())
                                           + extensions[data[0] % 5]);
    file.replaceWithData (data + 1, size - 1);

    // A file may hold hours of audio in a few bytes (FLAC silence, or any rate a header claims);
    // analysing that is correct but linear in its length, and this target is about reading, so
    // files of more than 20 s at 48 kHz are only opened, not played through. What a damaged
    // header declares beyond the file's end is not played at all.
    {
        static auto* formats = [] {
            auto* m = new juce::AudioFormatManager();
            m->registerBasicFormats();
            return m;
        }();
        std::unique_ptr<juce::AudioFormatReader> reader (formats->createReaderFor (file));
        if (reader != nullptr && reader->sampleRate > 0.0 && analyze::unsupportedLayout (*reader, file).isEmpty()
            && analyze::samplesHeld (*reader, file).samples > 20 * 48000)
        {
            reader.reset();
            file.deleteFile();
            return 0;
        }
    }

    analyze::AnalysisResult result;
    juce::String error;
    const bool ok = analyze::analyseFile (proc, file, 512, analyze::Mode::offline, false, {}, result, error);
    file.deleteFile();
    if (! ok)
        fuzz::check (error.isNotEmpty(), "a failure says why");
    else
        for (const auto& s : result.segments)
            fuzz::check (s.chord >= 0 && s.chord <= 264 && s.start <= s.end + 1.0e-9, "segments sane");
    return 0;
}
