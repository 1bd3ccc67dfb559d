#pragma once

// Which files a run reads, and which outputs it may write without destroying one of them.

#include <juce_core/juce_core.h>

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
