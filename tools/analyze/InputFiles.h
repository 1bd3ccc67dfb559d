#pragma once

// Which files a run reads, what in them can be read, and which outputs it may write without
// destroying one of them.

#include <juce_audio_formats/juce_audio_formats.h>

#include <optional>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace analyze
{
/** True for the audio file extensions the tool reads (.wav, .flac, ...), in any case. */
bool isAudioFileName (const juce::File& file);

/** An existing file as the system knows it: the same for every path that reaches it (through
    "./", "..", symbolic or hard links). */
struct FileIdentity
{
    dev_t device = 0;
    ino_t inode = 0;

    bool operator== (const FileIdentity& other) const noexcept { return device == other.device && inode == other.inode; }
};

/** The most channels a file may have. Real recordings stay far below: seventh-order ambisonics
    has 64, the widest multitrack and broadcast (ADM) files 128. The framework's WAV and AIFF
    readers copy whole frames through a 5,760-byte buffer and never get past a larger frame
    (1,441 channels at 32 bits, 1,921 at 24, 2,881 at 16); 256 channels of at most 32 bits keep
    every frame under 1,100 bytes, however the header states the frame size. */
inline constexpr int kMaxChannels = 256;

/** Why the analyser will not play a file that the reader opened: more channels than
    kMaxChannels, or a WAV or AIFF sample size the reader cannot convert (it would hand back
    silence, or divide by a zero frame size). A one-line message, or empty when it can be read. */
juce::String unsupportedLayout (const juce::AudioFormatReader& reader, const juce::File& file);

/** How much of what the header declares the file really holds. */
struct HeldLength
{
    juce::int64 samples = 0;

    /** False when only a bound is known: Ogg Vorbis and MP3 files are not decoded ahead, so
        their samples are bounded by the most the format packs into a byte. */
    bool exact = true;
};

/** The samples of the reader's declared length that the file really holds: for WAV and AIFF
    the whole frames present in the file, for FLAC the declared length when its last frame
    decodes and otherwise what its frames decode to (one extra decoding pass), for Ogg Vorbis
    and MP3 at most what the file's size allows. A header that declares more than that is
    damaged or the file was cut short. */
HeldLength samplesHeld (const juce::AudioFormatReader& reader, const juce::File& file);

/** The files a run reads, each with the name it was reached by (for messages). */
using InputList = std::vector<std::pair<FileIdentity, juce::File>>;

/** The identity of what the path leads to (links followed), or nothing when it leads nowhere. */
std::optional<FileIdentity> identityOf (const juce::File& file);

/** An audio file found below a folder, and its path relative to that folder. */
struct FoundFile
{
    juce::File file;
    juce::String relative;
};

/** The audio files in a folder and its subfolders, sorted by relative path, walked as `find` does
    by default: linked folders are not entered (a link loop cannot multiply the work), linked
    files are taken like any other, hidden files are left out. The folder `skip` (the run's
    output folder) is not entered either, so outputs are never read back as inputs. */
std::vector<FoundFile> audioFilesIn (const juce::File& folder, const std::optional<FileIdentity>& skip);

/** Why writing `output` could destroy a file this run reads: a one-line message, or empty when
    writing is safe. Refused: an output that is one of the inputs (however reached), and an
    existing file with an audio extension (a text or MIDI file under such a name is a slip). */
juce::String outputHazard (const juce::File& output, const InputList& inputs);
} // namespace analyze
