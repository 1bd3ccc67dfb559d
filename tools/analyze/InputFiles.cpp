#include "InputFiles.h"

#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <limits>
#include <sys/stat.h>

namespace analyze
{
namespace
{
const char* const kAudioExtensions[] = { ".wav", ".wave", ".aif", ".aiff", ".flac", ".ogg", ".mp3" };

std::optional<FileIdentity> identityOfPath (const char* path)
{
    struct stat info
    {};

    if (::stat (path, &info) != 0)
        return std::nullopt;

    return FileIdentity { info.st_dev, info.st_ino };
}

bool isFormat (const juce::AudioFormatReader& reader, const juce::AudioFormat& format)
{
    return reader.getFormatName() == format.getFormatName();
}

/** The most samples a compressed format can pack into one byte, from the smallest frame or
    packet its decoder takes; real files stay far below (FLAC silence: about 300). */
juce::int64 mostSamplesPerByte (const juce::AudioFormatReader& reader)
{
    // Ogg Vorbis: at most 4,096 new samples from a packet of at least one byte. MP3: 1,152
    // samples from a frame of at least its 4-byte header. FLAC (and anything else): blocks of
    // up to 65,536 samples in frames of at least 12 bytes (header, a constant subframe, checksum).
    if (isFormat (reader, juce::OggVorbisAudioFormat()))
        return 4096;

    if (isFormat (reader, juce::MP3AudioFormat()))
        return 1152 / 4;

    return 65536 / 12 + 1;
}

/** Where a FLAC file's 36-bit count of samples begins (in the low half of that byte), or -1
    when no stream-info block is found. The decoder looks for "fLaC" byte by byte, past an
    ID3v2 tag and any other bytes before it; so does this, in the first 64 kB. */
juce::int64 flacLengthField (const juce::File& file)
{
    juce::FileInputStream in (file);
    uint8_t head[10] {};

    if (! in.openedOk() || in.read (head, 10) != 10)
        return -1;

    juce::int64 start = 0;

    if (std::memcmp (head, "ID3", 3) == 0)
    {
        // A sync-safe size (seven bits a byte) after the ten-byte header, and a footer if flagged.
        const juce::int64 size = (head[6] & 0x7f) << 21 | (head[7] & 0x7f) << 14 | (head[8] & 0x7f) << 7 | (head[9] & 0x7f);
        start = 10 + size + ((head[5] & 0x10) != 0 ? 10 : 0);
    }

    juce::MemoryBlock block (65536);

    if (! in.setPosition (start))
        return -1;

    const int got = std::max (0, in.read (block.getData(), (int) block.getSize()));
    const auto* bytes = static_cast<const uint8_t*> (block.getData());

    // "fLaC", then the stream-info block's header: type 0, at least 34 bytes.
    for (int i = 0; i + 8 <= got; ++i)
        if (std::memcmp (bytes + i, "fLaC", 4) == 0 && (bytes[i + 4] & 0x7f) == 0
            && (bytes[i + 5] << 16 | bytes[i + 6] << 8 | bytes[i + 7]) >= 34)
            return start + i + 8 + 13; // block sizes (4 bytes), frame sizes (6), rate, channels and bits (28 bits)

    return -1;
}

/** A FLAC file read as if its stream-info block gave no length: the framework's reader then
    counts the samples that its frames really decode to, as it does for such files. */
class LengthHidingStream final : public juce::InputStream
{
public:
    LengthHidingStream (const juce::File& file, juce::int64 lengthField) : source (file), field (lengthField) {}

    juce::int64 getTotalLength() override { return source.getTotalLength(); }
    bool isExhausted() override { return source.isExhausted(); }
    juce::int64 getPosition() override { return source.getPosition(); }
    bool setPosition (juce::int64 position) override { return source.setPosition (position); }

    int read (void* destination, int bytes) override
    {
        const auto start = source.getPosition();
        const int got = source.read (destination, bytes);
        auto* data = static_cast<uint8_t*> (destination);

        for (auto i = std::max (start, field); i < std::min (start + got, field + 5); ++i)
            data[i - start] &= i == field ? 0xf0 : 0x00;

        return got;
    }

private:
    juce::FileInputStream source;
    const juce::int64 field;
};

/** Whether the frame holding a FLAC file's last declared sample is there and decodes. The
    decoder's seek finds it from the frames' own headers, decoding only a few of them, so a whole
    file costs no second decoding pass. */
bool lastFlacFrameDecodes (const juce::File& file, juce::int64 declared)
{
    auto* decoder = FLAC__stream_decoder_new();

    if (decoder == nullptr)
        return false;

    const auto ignoreSamples = [] (const FLAC__StreamDecoder*, const FLAC__Frame*, const FLAC__int32* const[], void*) {
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    };
    const auto ignoreErrors = [] (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {};

    const bool decodes = FLAC__stream_decoder_init_file (decoder, file.getFullPathName().toRawUTF8(), ignoreSamples,
                                                         nullptr, ignoreErrors, nullptr)
                             == FLAC__STREAM_DECODER_INIT_STATUS_OK
                         && FLAC__stream_decoder_process_until_end_of_metadata (decoder)
                         && FLAC__stream_decoder_seek_absolute (decoder, (FLAC__uint64) declared - 1);

    FLAC__stream_decoder_finish (decoder);
    FLAC__stream_decoder_delete (decoder);
    return decodes;
}

/** The samples a FLAC file's frames decode to (one decoding pass), or -1 if it cannot tell. */
juce::int64 decodableFlacSamples (const juce::File& file)
{
    const auto field = flacLengthField (file);

    if (field < 0)
        return -1;

    std::unique_ptr<juce::AudioFormatReader> counting (
        juce::FlacAudioFormat().createReaderFor (new LengthHidingStream (file, field), true));

    return counting != nullptr ? counting->lengthInSamples : -1;
}
} // namespace

juce::String unsupportedLayout (const juce::AudioFormatReader& reader, const juce::File& file)
{
    const auto name = "\"" + file.getFullPathName() + "\": ";

    if (reader.numChannels > (unsigned int) kMaxChannels)
        return name + juce::String (reader.numChannels) + " channels; at most " + juce::String (kMaxChannels) + " are supported";

    // The uncompressed readers convert only these sizes and leave any other sample unwritten.
    const auto bits = reader.bitsPerSample;
    const bool pcm = isFormat (reader, juce::WavAudioFormat()) || isFormat (reader, juce::AiffAudioFormat());

    if (pcm && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return name + juce::String (bits) + "-bit samples; 8, 16, 24 and 32 bits are supported";

    return {};
}

HeldLength samplesHeld (const juce::AudioFormatReader& reader, const juce::File& file)
{
    const auto declared = std::max (reader.lengthInSamples, juce::int64 { 0 });
    const auto bytes = file.getSize();
    std::unique_ptr<juce::MemoryMappedAudioFormatReader> mapped;

    if (isFormat (reader, juce::WavAudioFormat()))
        mapped.reset (juce::WavAudioFormat().createMemoryMappedReader (file));
    else if (isFormat (reader, juce::AiffAudioFormat()))
        mapped.reset (juce::AiffAudioFormat().createMemoryMappedReader (file));

    if (mapped != nullptr)
    {
        // Mapping stops at the end of the file; the frames it covers are those really there.
        // No more are asked for than the file's bytes could hold (which also keeps the byte
        // offsets far inside 64 bits). A map that cannot be made has no sample data to cover.
        const auto frameBytes = std::max (juce::int64 { 1 }, (juce::int64) reader.numChannels * reader.bitsPerSample / 8);

        if (! mapped->mapSectionOfFile ({ 0, std::min (declared, bytes / frameBytes) }))
            return { 0, true };

        return { std::min (declared, mapped->getMappedSection().getEnd()), true };
    }

    // A FLAC header's length is checked against the frames themselves: a copy that broke off
    // keeps the whole length in its header. Only when the last frame is missing are the frames
    // counted.
    if (isFormat (reader, juce::FlacAudioFormat()))
    {
        if (declared == 0 || lastFlacFrameDecodes (file, declared))
            return { declared, true };

        if (const auto decodable = decodableFlacSamples (file); decodable >= 0)
            return { std::min (declared, decodable), true };
    }

    const auto most = bytes > std::numeric_limits<juce::int64>::max() / mostSamplesPerByte (reader)
                          ? std::numeric_limits<juce::int64>::max()
                          : bytes * mostSamplesPerByte (reader);

    return { std::min (declared, most), declared <= most };
}

bool isAudioFileName (const juce::File& file)
{
    for (const auto* extension : kAudioExtensions)
        if (file.hasFileExtension (extension))
            return true;

    return false;
}

std::optional<FileIdentity> identityOf (const juce::File& file)
{
    return identityOfPath (file.getFullPathName().toRawUTF8());
}

std::vector<FoundFile> audioFilesIn (const juce::File& folder, const std::optional<FileIdentity>& skip)
{
    namespace fs = std::filesystem;
    std::vector<FoundFile> found;
    std::error_code error;
    const fs::path root (folder.getFullPathName().toStdString());

    // Without follow_directory_symlink the iterator lists a linked folder but does not enter it.
    for (fs::recursive_directory_iterator it (root, fs::directory_options::skip_permission_denied, error), end;
         ! error && it != end;
         it.increment (error))
    {
        const auto& entry = *it;
        std::error_code statusError;

        if (entry.is_directory (statusError) && ! entry.is_symlink (statusError))
        {
            // Without the test of `skip`, two empty optionals would compare equal and a folder
            // that stat cannot reach would be passed over. The call must come before the next
            // increment, which is what would enter the folder.
            if (skip && identityOfPath (entry.path().c_str()) == skip)
                it.disable_recursion_pending();

            continue;
        }

        // A link to a file counts as the file; links to folders and broken links are passed by.
        if (! entry.is_regular_file (statusError))
            continue;

        const juce::File file (juce::String::fromUTF8 (entry.path().c_str()));

        if (isAudioFileName (file) && ! file.getFileName().startsWithChar ('.'))
            found.push_back ({ file, file.getRelativePathFrom (folder) });
    }

    // Directory iteration has no specified order; sorting makes the list repeatable.
    std::sort (found.begin(), found.end(), [] (const auto& a, const auto& b) { return a.relative < b.relative; });
    return found;
}

juce::String outputHazard (const juce::File& output, const InputList& inputs)
{
    const auto existing = identityOf (output);

    // Nothing exists there to be lost, so a new file may carry even an audio extension.
    if (! existing)
        return {};

    // Compared by identity, so an input is protected whatever its extension.
    for (const auto& [identity, input] : inputs)
        if (identity == *existing)
            return "refusing to write \"" + output.getFullPathName() + "\": it is the input \""
                   + input.getFullPathName() + "\"";

    if (isAudioFileName (output))
        return "refusing to write over the audio file \"" + output.getFullPathName()
               + "\": give the output a new name or a .lab, .txt, .json, .cho or .mid extension";

    return {};
}
} // namespace analyze
