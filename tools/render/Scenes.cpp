/*
 * Fills a processor with fixed musical state so that an editor can be drawn from it. A scene's
 * function sets parameters if it needs them, writes the chord history, then builds a snapshot with
 * sounding() and publishes it. History and snapshot are stored separately under the same lock, and
 * nothing here checks one against the other, so each scene must pick a snapshot time at or after
 * the end of its last segment. The scene list is built once, on first use; its functions run
 * later, on the processor handed to them.
 */
#include "Scenes.h"

#include "theory/Chords.h"

namespace scenes
{
namespace
{
// Note number of notes[0]. Being a multiple of 12, it makes k % 12 the pitch class of notes[k].
constexpr int kLowestStripNote = 36;

int chordOf (int root, int quality)
{
    return chord::index (root, quality);
}

/** G D Em C Am with a short passing chord and a single note: a typical strummed song start. */
std::vector<ChordSegment> songHistory()
{
    return {
        { 0.0, 2.1, chordOf (7, chord::kMajorQuality), -1 },
        { 2.1, 2.3, chordOf (2, chord::kMajorQuality), -1 },
        { 2.3, 4.4, chordOf (2, chord::kMajorQuality), -1 },
        { 4.4, 6.2, chordOf (4, chord::kMinorQuality), -1 },
        { 6.2, 6.5, chordOf (9, chord::kSingleNoteQuality), -1 },
        { 6.5, 8.6, chordOf (0, chord::kMajorQuality), 4 },
        { 8.6, 9.0, chord::kNoChord, -1 },
        { 9.0, 11.9, chordOf (9, chord::kMinorQuality), -1 },
    };
}
} // namespace

void setParameter (VelloranProcessor& processor, const char* id, float plainValue)
{
    // An unknown id is ignored. The host-facing setter takes a 0 to 1 value, so the plain one is
    // converted through the parameter's own range first.
    if (auto* parameter = processor.parameters.getParameter (id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

void setHistory (VelloranProcessor& processor, const std::vector<ChordSegment>& segments)
{
    const juce::SpinLock::ScopedLockType lock (processor.snapshotLock);
    // Segments beyond the capacity are dropped from the end, which means the newest ones go.
    const auto count = juce::jmin ((int) segments.size(), chord::Engine::kHistorySize);

    for (int k = 0; k < count; ++k)
        processor.history[k] = segments[(size_t) k];

    processor.historyCount = count;
    // Entries are written from slot 0, so the newest is at count - 1: eight segments give 7. An
    // empty history gives 0 rather than -1, keeping the index valid.
    processor.historyNewest = juce::jmax (count - 1, 0);
}

void publish (VelloranProcessor& processor, const DisplaySnapshot& snapshot)
{
    const juce::SpinLock::ScopedLockType lock (processor.snapshotLock);
    processor.publishedSnapshot = snapshot;
}

DisplaySnapshot sounding (int chordIndex, int bass, double now)
{
    DisplaySnapshot s;
    const auto tones = chord::pitchClassSet (chordIndex);
    const auto root = chord::root (chordIndex);

    // The root gets full strength, other chord tones 0.7 and the rest a faint floor. G major gives
    // 1.0 at 7, 0.7 at 11 and 2, and 0.05 elsewhere.
    for (int pc = 0; pc < 12; ++pc)
        s.chroma[pc] = ((tones >> pc) & 1u) != 0 ? (pc == root ? 1.0f : 0.7f) : 0.05f;

    // Light the chord's tones in the guitar's middle register, the lowest one strongest.
    int lowest = -1;
    for (int k = 4; k < 30; ++k)
    {
        const auto pc = (kLowestStripNote + k) % 12;

        // From k = 12 up every third position is skipped, which thins the upper notes. For C
        // major, k = 4 is note 40 (pitch class 4) and is lit, while k = 12 is note 48 (pitch class
        // 0) and is not.
        if (((tones >> pc) & 1u) != 0 && (k < 12 || k % 3 != 0))
        {
            // The first hit gets 1.0; later ones vary between 0.55 and 0.63 with k % 5, so k = 7
            // gives 0.59. This must be read before lowest is set below.
            s.notes[k] = lowest < 0 ? 1.0f : 0.55f + 0.02f * (float) (k % 5);

            if (lowest < 0)
                lowest = kLowestStripNote + k;
        }
    }

    s.lowestNote = lowest;
    // A bass of -1 means none was given, so the root stands in here, while currentBass and
    // lastBass keep the -1.
    s.bassPitchClass = bass >= 0 ? bass : root;
    s.chordState = chordIndex;
    s.chordConfidence = 0.87f;
    s.candidates[0] = { chordIndex, 0.87f };
    s.candidates[1] = { chord::index (root + 9, chord::kMinorQuality), 0.06f };
    s.candidates[2] = { chord::index (root, 4), 0.04f };
    s.tuningCents = -7.0f;
    s.levelDb = -24.0f;
    s.aboveGate = true;
    s.frameTime = now;
    s.currentChord = chordIndex;
    s.currentBass = bass;
    s.lastChord = chordIndex;
    s.lastBass = bass;
    s.snapshotTime = now;
    return s;
}

const std::vector<Scene>& allScenes()
{
    static const std::vector<Scene> scenes {
        { "empty", [] (VelloranProcessor&) {}, true },
        { "playing",
          [] (VelloranProcessor& p) {
              auto history = songHistory();
              // Starts at 11.9, where songHistory() ends, and finishes at the snapshot time of
              // 13.0, so the chord is still sounding.
              history.push_back ({ 11.9, 13.0, chordOf (5, 5), -1 });
              setHistory (p, history);
              publish (p, sounding (chordOf (5, 5), -1, 13.0));
          },
          true },
        { "slash-international",
          [] (VelloranProcessor& p) {
              setParameter (p, "notation", 1.0f);
              auto history = songHistory();
              history.push_back ({ 11.9, 12.5, chordOf (0, chord::kMajorQuality), 4 });
              setHistory (p, history);
              publish (p, sounding (chordOf (0, chord::kMajorQuality), 4, 12.5));
          } },
        { "faded",
          [] (VelloranProcessor& p) {
              setHistory (p, songHistory());
              auto s = sounding (chordOf (9, chord::kMinorQuality), -1, 14.0);
              // Only the current chord is cleared; lastChord and lastBass keep what sounding()
              // stored. The overrides therefore have to come after that call, leaving A minor as
              // the last chord with nothing sounding, 2.1 seconds after the history ends.
              s.currentChord = chord::kNoChord;
              s.currentBass = -1;
              s.chordState = chord::kNoChord;
              s.aboveGate = false;
              s.levelDb = -70.0f;
              std::fill (std::begin (s.notes), std::end (s.notes), 0.0f);
              s.lowestNote = -1;
              publish (p, s);
          } },
        { "capo",
          [] (VelloranProcessor& p) {
              setParameter (p, "capo", 2.0f);
              setParameter (p, "tuning", 1.0f);
              setParameter (p, "refhz", 442.0f);
              setHistory (p, { { 0.0, 3.0, chordOf (9, chord::kMajorQuality), -1 } });
              publish (p, sounding (chordOf (9, chord::kMajorQuality), -1, 3.0));
          } },
    };

    return scenes;
}
} // namespace scenes
