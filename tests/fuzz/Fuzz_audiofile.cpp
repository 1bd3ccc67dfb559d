// Arbitrary bytes as an audio file for the command-line analyser: it must fail cleanly or analyse,
// never crash, hang or leak. Whatever it analyses is transcribed (beats, bars, key) and written in
// every format; and since a fuzzed file rarely holds chords, the same bytes are also read as a
// song (clicks on beats, chords on them) that goes through the transcription and the writers.
#include "FileAnalysis.h"
#include "FuzzSupport.h"
#include "InputFiles.h"
#include "writers/ChordProWriter.h"
#include "writers/JsonWriter.h"
#include "writers/LabWriter.h"
#include "writers/MidiWriter.h"
#include "writers/MusicXmlWriter.h"
#include "writers/TextWriter.h"

#include "transcription/BeatTracker.h"
#include "transcription/Transcription.h"

#include <unistd.h>

namespace
{
/** Every format of the result; each must come out whole and readable by its own kind of reader. */
void writeEveryFormat (VelloranProcessor& proc, const analyze::AnalysisResult& result, int capo)
{
    const auto settings = analyze::currentSettings (proc.parameters);

    analyze::formatLab (result.segments, result.duration());
    analyze::formatText (result.segments, chord::International);
    fuzz::check (juce::JSON::parse (juce::String (analyze::formatJson (result, "fuzz.wav", settings))).isObject(),
                 "the JSON parses");
    analyze::formatChordPro (result, "fuzz", settings, capo);
    fuzz::check (juce::XmlDocument::parse (juce::String (analyze::formatMusicXml (result, "fuzz", capo))) != nullptr,
                 "the lead sheet parses");

    for (const auto mode : { chord::MidiMode::wholeChord, chord::MidiMode::bassOnly })
    {
        const auto midi = analyze::formatMidi (result, mode);
        juce::MemoryInputStream stream (midi.data(), midi.size(), false);
        juce::MidiFile file;
        fuzz::check (file.readFrom (stream) && file.getNumTracks() == 2, "the MIDI file reads back");
    }
}

/** A little reader over the bytes: zeros once they run out. */
struct Bytes
{
    const uint8_t* data;
    size_t size;
    size_t at = 0;

    int next() { return at < size ? data[at++] : 0; }
};

/** The bytes as a song: a tempo, then per chord its length in eighth notes, its chord (or no chord)
    and its bass; a click on every beat, a little early or late as the bytes say. */
void transcribeBytesAsSong (VelloranProcessor& proc, const uint8_t* data, size_t size)
{
    constexpr double rate = 8000.0;
    constexpr double longest = 12.0; // seconds: enough for the tracker and a few bars, cheap to run
    Bytes bytes { data, size };
    const double period = 60.0 / (40.0 + bytes.next()); // 40 to 295 beats a minute
    const int capo = bytes.next() % 13;

    analyze::AnalysisResult result;
    result.sampleRate = rate;
    double time = 0.0;

    while (bytes.at < size && time < longest)
    {
        const double length = (1 + bytes.next() % 32) * period / 2.0;
        const int code = bytes.next();
        const int chordIndex = code < 200 ? (code * 37) % chord::kNumChords : chord::kNoChord;
        const int bass = bytes.next() % 13 - 1;
        result.segments.push_back ({ time, std::min (longest, time + length), chordIndex, bass });
        time += length;
    }

    result.lengthInSamples = (juce::int64) (std::min (longest, time + 1.0) * rate);
    std::vector<float> audio ((size_t) result.lengthInSamples);

    for (int beat = 0; beat * period < result.duration(); ++beat)
    {
        const double jitter = ((bytes.next() % 17) - 8) * 0.004;
        const auto start = (size_t) std::max (0.0, (beat * period + jitter) * rate);

        for (size_t i = 0; i < 400 && start + i < audio.size(); ++i)
            audio[start + i] = (float) (((i * 7919) % 200) / 100.0 - 1.0) * std::exp (-(float) i / 80.0f);
    }

    transcription::BeatTracker tracker (rate);
    tracker.process (audio.data(), (int) audio.size());
    auto placed = transcription::placeBarsAndKey (result.segments, result.duration(), tracker);
    result.grid = std::move (placed.grid);
    result.keys = std::move (placed.keys);

    for (size_t i = 1; i < result.grid.beats.size(); ++i)
        fuzz::check (result.grid.beats[i].time > result.grid.beats[i - 1].time, "beats in time order");

    writeEveryFormat (proc, result, capo);
}
} // namespace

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

    transcribeBytesAsSong (proc, data + 1, size - 1);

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
    {
        fuzz::check (error.isNotEmpty(), "a failure says why");
        return 0;
    }

    for (const auto& s : result.segments)
        fuzz::check (s.chord >= 0 && s.chord <= 264 && s.start <= s.end + 1.0e-9, "segments sane");

    writeEveryFormat (proc, result, (data[0] / 5) % 13);
    return 0;
}
