// Damaged and hostile audio files: refused at once with a reason, or analysed for what they hold.

#include "AnalyzeCommand.h"
#include "FileAnalysis.h"
#include "GuitarSynth.h"
#include "InputFiles.h"

#include "plugin/Processor.h"

#include <gtest/gtest.h>

using namespace analyze_test;

namespace
{
enum class Container
{
    wav,
    aiff
};

/** Where a chunk's four-letter name stands in a RIFF or AIFF file. */
size_t chunkAt (const juce::MemoryBlock& bytes, const char* name)
{
    const auto* data = static_cast<const char*> (bytes.getData());

    for (size_t i = 12; i + 8 <= bytes.getSize(); ++i)
        if (std::memcmp (data + i, name, 4) == 0)
            return i;

    ADD_FAILURE() << "no " << name << " chunk";
    return 0;
}

void putLittleEndian (juce::MemoryBlock& bytes, size_t at, uint32_t value)
{
    for (size_t i = 0; i < 4; ++i)
        static_cast<uint8_t*> (bytes.getData())[at + i] = (uint8_t) (value >> (8 * i));
}

/** Rewrites a WAV file's header to declare `frames` frames of `frameBytes` each, as a
    recorder that stopped writing (or a copy that broke off) leaves it. */
void declareFrames (juce::MemoryBlock& bytes, uint32_t frames, uint32_t frameBytes)
{
    const auto data = chunkAt (bytes, "data");
    putLittleEndian (bytes, data + 4, frames * frameBytes);
    putLittleEndian (bytes, 4, (uint32_t) data + frames * frameBytes);
}

/** A WAV or AIFF file whose header declares `declared` frames, followed by `frames` frames of
    low noise. Written here: the framework's integer writers take at most 255 channels. AIFF
    allows its chunks in any order; `soundFirst` puts the samples before the format. */
juce::MemoryBlock pcmFile (Container container, int channels, int bits, uint32_t declared, uint32_t frames, bool soundFirst = false)
{
    constexpr uint32_t rate = 8000;
    const auto frameBytes = (uint32_t) (channels * bits / 8);
    juce::MemoryOutputStream out;

    auto writeSamples = [&] {
        for (uint32_t i = 0; i < frames * frameBytes; ++i)
            out.writeByte ((char) ((i * 37) % 7));
    };

    if (container == Container::wav)
    {
        out.write ("RIFF", 4);
        out.writeInt ((int) (36 + declared * frameBytes));
        out.write ("WAVEfmt ", 8);
        out.writeInt (16);
        out.writeShort (1);
        out.writeShort ((short) channels);
        out.writeInt ((int) rate);
        out.writeInt ((int) (rate * frameBytes));
        out.writeShort ((short) frameBytes);
        out.writeShort ((short) bits);
        out.write ("data", 4);
        out.writeInt ((int) (declared * frameBytes));
        writeSamples();
        return out.getMemoryBlock();
    }

    auto writeFormat = [&] {
        out.write ("COMM", 4);
        out.writeIntBigEndian (18);
        out.writeShortBigEndian ((short) channels);
        out.writeIntBigEndian ((int) declared);
        out.writeShortBigEndian ((short) bits);
        // 8000 as an 80-bit extended float: exponent 2^12, mantissa 8000 / 2^12 in 1.63 bits.
        const uint8_t eightThousand[10] = { 0x40, 0x0b, 0xfa, 0, 0, 0, 0, 0, 0, 0 };
        out.write (eightThousand, sizeof (eightThousand));
    };

    auto writeSound = [&] {
        out.write ("SSND", 4);
        out.writeIntBigEndian ((int) (8 + declared * frameBytes));
        out.writeIntBigEndian (0);
        out.writeIntBigEndian (0);
        writeSamples();
    };

    out.write ("FORM", 4);
    out.writeIntBigEndian ((int) (46 + declared * frameBytes));
    out.write ("AIFF", 4);

    if (soundFirst)
    {
        writeSound();
        writeFormat();
    }
    else
    {
        writeFormat();
        writeSound();
    }

    return out.getMemoryBlock();
}

class DamagedFiles : public AnalyzeCommand
{
protected:
    bool analyse (const juce::File& file)
    {
        result = {};
        error.clear();
        return analyze::analyseFile (processor, file, 512, analyze::Mode::offline, false, nullptr, result, error);
    }

    VelloranProcessor processor;
    analyze::AnalysisResult result;
    juce::String error;
};
} // namespace

TEST_F (DamagedFiles, ChannelCountsAtTheLimitsAreAnalysedOrRefusedAtOnce)
{
    // The readers' own limit: one frame no longer fits their 5,760-byte copy buffer.
    struct Depth
    {
        int bits;
        int readerLimit;
    };

    for (const auto container : { Container::wav, Container::aiff })
    {
        for (const auto depth : { Depth { 16, 2880 }, Depth { 24, 1920 }, Depth { 32, 1440 } })
        {
            for (const int channels : { analyze::kMaxChannels, analyze::kMaxChannels + 1, depth.readerLimit, depth.readerLimit + 1 })
            {
                const auto file = folder.getChildFile (juce::String (channels) + (container == Container::wav ? ".wav" : ".aif"));
                const auto bytes = pcmFile (container, channels, depth.bits, 64, 64);
                ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
                const auto what = file.getFileName() + " at " + juce::String (depth.bits) + " bits";

                if (channels <= analyze::kMaxChannels)
                {
                    EXPECT_TRUE (analyse (file)) << what << ": " << error;
                    EXPECT_EQ (result.numChannels, channels) << what;
                    EXPECT_EQ (result.lengthInSamples, 64) << what;
                    EXPECT_EQ (result.shortfall, "") << what;
                }
                else
                {
                    EXPECT_FALSE (analyse (file)) << what;
                    EXPECT_EQ (error, "\"" + file.getFullPathName() + "\": " + juce::String (channels)
                                          + " channels; at most 256 are supported")
                        << what;
                }
            }
        }
    }
}

TEST_F (DamagedFiles, ACutShortFileIsAnalysedForWhatItHoldsAndSaysSo)
{
    struct Case
    {
        Container container;
        int channels;
        int bits;
        uint32_t declared;   ///< frames the header claims
        int cutBytes;        ///< bytes taken off the end of the file
        juce::int64 held;    ///< whole frames left
        const char* lengths; ///< declared and held as the note gives them
    };

    const Case cases[] = {
        // An hour declared, a second there, the last frame cut through.
        { Container::wav, 2, 16, 3600 * 8000, 1, 7999, "the header declares 1:00:00, the file holds 0:01; analysed 0:01" },
        { Container::aiff, 2, 24, 3600 * 8000, 5, 7999, "the header declares 1:00:00, the file holds 0:01; analysed 0:01" },
        // Close lengths get the decimals that tell them apart.
        { Container::wav, 1, 32, 8800, 0, 8000, "the header declares 0:01.1, the file holds 0:01.0; analysed 0:01.0" },
    };

    for (const auto& c : cases)
    {
        const auto file = folder.getChildFile (c.container == Container::wav ? "cut.wav" : "cut.aif");
        auto bytes = pcmFile (c.container, c.channels, c.bits, c.declared, 8000);
        bytes.setSize (bytes.getSize() - (size_t) c.cutBytes);
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

        ASSERT_TRUE (analyse (file)) << error;
        EXPECT_EQ (result.lengthInSamples, c.held) << c.lengths;
        EXPECT_EQ (result.shortfall, "\"" + file.getFullPathName() + "\": " + c.lengths);
        ASSERT_FALSE (result.segments.empty());
        EXPECT_DOUBLE_EQ (result.segments.back().end, (double) c.held / 8000.0) << c.lengths;
    }

    // A FLAC copy that broke off keeps the whole length in its header; its frames tell, also
    // when only the last frame's final byte is missing.
    const auto flac = folder.getChildFile ("cut.flac");
    juce::MemoryBlock whole;
    {
        std::unique_ptr<juce::AudioFormatWriter> writer (
            juce::FlacAudioFormat().createWriterFor (new juce::FileOutputStream (flac), 8000.0, 1, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        juce::AudioBuffer<float> noise (1, 32000);
        juce::Random random (34);

        for (int i = 0; i < noise.getNumSamples(); ++i)
            noise.setSample (0, i, 0.5f * random.nextFloat() - 0.25f);

        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (noise, 0, noise.getNumSamples()));
    }

    ASSERT_TRUE (flac.loadFileAsData (whole));
    ASSERT_TRUE (analyse (flac)) << error;
    EXPECT_EQ (result.lengthInSamples, 32000);
    EXPECT_EQ (result.shortfall, "");

    struct Cut
    {
        size_t kept;          ///< bytes left of the file
        juce::int64 fewest;   ///< samples the analysis must at least hold
        juce::int64 most;
    };

    for (const auto cut : { Cut { whole.getSize() / 2, 8001, 19999 }, Cut { whole.getSize() - 1, 24001, 31999 } })
    {
        ASSERT_TRUE (flac.replaceWithData (whole.getData(), cut.kept));
        ASSERT_TRUE (analyse (flac)) << error;
        EXPECT_GE (result.lengthInSamples, cut.fewest) << cut.kept;
        EXPECT_LE (result.lengthInSamples, cut.most) << cut.kept;
        EXPECT_TRUE (result.shortfall.startsWith ("\"" + flac.getFullPathName() + "\": the header declares 0:04")) << result.shortfall;
        // As many decimals as it takes to tell the two lengths apart.
        const auto held = [this] (int decimals) { return "; analysed " + analyze::clockTime ((double) result.lengthInSamples / 8000.0, decimals); };
        EXPECT_TRUE (result.shortfall.endsWith (held (0)) || result.shortfall.endsWith (held (1))) << result.shortfall;
    }

    // A header and nothing after it.
    const auto empty = folder.getChildFile ("header-only.wav");
    const auto bytes = pcmFile (Container::wav, 1, 16, 8000, 0);
    ASSERT_TRUE (empty.replaceWithData (bytes.getData(), bytes.getSize()));
    EXPECT_FALSE (analyse (empty));
    EXPECT_EQ (error, "\"" + empty.getFullPathName() + "\" holds no audio samples (the header declares 0:01)");
}

TEST_F (DamagedFiles, SampleSizesTheReadersCannotConvertAreRefused)
{
    struct Case
    {
        int bits;
        bool soundFirst;
        const char* why;
    };

    const Case cases[] = {
        // Two bytes a sample, as old samplers wrote it: the reader would hand back silence.
        { 12, false, "12-bit samples; 8, 16, 24 and 32 bits are supported" },
        // A zero frame size that the reader divides by when the samples come before the format.
        { 0, true, "0-bit samples; 8, 16, 24 and 32 bits are supported" },
    };

    for (const auto& c : cases)
    {
        const auto file = folder.getChildFile ("odd.aif");
        const auto bytes = pcmFile (Container::aiff, 2, c.bits, 800, 800, c.soundFirst);
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

        EXPECT_FALSE (analyse (file)) << c.why;
        EXPECT_EQ (error, "\"" + file.getFullPathName() + "\": " + c.why);
    }
}

TEST_F (AnalyzeCommand, BatchRefusesTheHangingFuzzInputAndReportsACutShortRecording)
{
    testsynth::StrumOptions options;
    options.sampleRate = 44100.0;
    std::vector<float> signal ((size_t) (5.0 * options.sampleRate));
    testsynth::strum (signal, "x02210", 0.2, options);

    const auto songs = folder.getChildFile ("songs");
    ASSERT_TRUE (songs.createDirectory());
    writeWav (songs.getChildFile ("good.wav"), { signal }, options.sampleRate);

    // Recorded for an hour as the header says, cut off after five seconds.
    const auto cut = songs.getChildFile ("cut.wav");
    writeWav (cut, { signal }, options.sampleRate);
    juce::MemoryBlock bytes;
    ASSERT_TRUE (cut.loadFileAsData (bytes));
    declareFrames (bytes, 3600 * 44100, 4);
    ASSERT_TRUE (cut.replaceWithData (bytes.getData(), bytes.getSize()));

    // The fuzzer's find: 4,097 channels of 24 bits; its first byte chose the extension.
    juce::MemoryBlock found;
    ASSERT_TRUE (juce::File (VELLORAN_FUZZ_FINDS).getChildFile ("audiofile-hang.bin").loadFileAsData (found));
    songs.getChildFile ("hang.wav").replaceWithData (static_cast<const char*> (found.getData()) + 1, found.getSize() - 1);

    const auto out = folder.getChildFile ("labels");
    const auto run = runAnalyze ({ "--output-dir", out.getFullPathName(), "--jobs", "2", songs.getFullPathName() });
    EXPECT_EQ (run.exitCode, 1) << run.output;
    EXPECT_TRUE (run.output.contains ("hang.wav\": 4097 channels; at most 256 are supported\n")) << run.output;
    EXPECT_TRUE (run.output.contains ("cut.wav\": the header declares 1:00:00, the file holds 0:05; analysed 0:05\n")) << run.output;
    EXPECT_TRUE (run.output.contains ("2 files done, 1 failed")) << run.output;

    const auto shortened = parseLab (out.getChildFile ("cut.lab").loadFileAsString());
    ASSERT_FALSE (shortened.empty());
    EXPECT_DOUBLE_EQ (shortened.back().end, 5.0);
    EXPECT_EQ (out.getChildFile ("cut.lab").loadFileAsString(), out.getChildFile ("good.lab").loadFileAsString())
        << "the same five seconds, whatever the header declares";
    EXPECT_FALSE (out.getChildFile ("hang.lab").exists());

    // Alone, the cut file is analysed with the note on standard error and success.
    const auto alone = runAnalyze ({ cut.getFullPathName(), "--output", folder.getChildFile ("cut.lab").getFullPathName() });
    EXPECT_EQ (alone.exitCode, 0) << alone.output;
    EXPECT_EQ (alone.output, "velloran-analyze: \"" + cut.getFullPathName()
                                 + "\": the header declares 1:00:00, the file holds 0:05; analysed 0:05\n");
}
