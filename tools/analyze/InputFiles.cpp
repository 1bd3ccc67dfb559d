#include "InputFiles.h"

#include <algorithm>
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

    std::sort (found.begin(), found.end(), [] (const auto& a, const auto& b) { return a.relative < b.relative; });
    return found;
}

juce::String outputHazard (const juce::File& output, const InputList& inputs)
{
    const auto existing = identityOf (output);

    if (! existing)
        return {};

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
