/*
 * Collects the audio files below a folder and tells whether writing to a path would destroy a file
 * the run reads. Both jobs compare files by device and inode instead of by path, so that two
 * spellings or links of one file count as one. The walk uses this to stay out of the output
 * folder, the output check to recognise an input.
 */
#include "InputFiles.h"

#include <algorithm>
#include <filesystem>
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

    // stat follows links, so a link gets the identity of its target; a broken link yields nothing.
    if (::stat (path, &info) != 0)
        return std::nullopt;

    return FileIdentity { info.st_dev, info.st_ino };
}
} // namespace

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
