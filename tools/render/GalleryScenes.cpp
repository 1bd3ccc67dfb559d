#include "Scenes.h"

#include "theory/Chords.h"

namespace scenes
{
namespace
{
int major (int root)
{
    return chord::index (root, chord::kMajorQuality);
}

int minor (int root)
{
    return chord::index (root, chord::kMinorQuality);
}

constexpr int kC = 0, kD = 2, kE = 4, kG = 7, kA = 9, kB = 11;

/** Twenty seconds of a song ending on G: the oldest block reaches in from the left edge, a passing
    chord is brief and grey, a pause leaves a gap, one chord has its third in the bass. */
std::vector<ChordSegment> sixteenSecondHistory()
{
    return {
        { 20.0, 25.6, major (kD), -1 },
        { 25.6, 27.5, minor (kE), -1 },
        { 27.5, 27.7, minor (kB), -1 },
        { 27.7, 29.9, major (kC), -1 },
        { 29.9, 30.2, chord::kNoChord, -1 },
        { 30.2, 32.4, minor (kA), -1 },
        { 32.4, 34.6, major (kC), kE },
        { 34.6, 36.8, major (kD), -1 },
        { 36.8, 40.0, major (kG), -1 },
    };
}
} // namespace

const std::vector<Scene>& galleryScenes()
{
    static const std::vector<Scene> scenes {
        { "g-major",
          [] (VelloranProcessor& p) {
              setHistory (p, sixteenSecondHistory());
              auto s = sounding (major (kG), -1, 40.0);
              s.candidates[1] = { minor (kE), 0.12f };
              s.candidates[2] = { major (kD), 0.05f };
              s.candidates[3] = { chord::index (kG, 4), 0.03f };
              s.tuningCents = 4.0f;
              s.levelDb = -18.0f;
              publish (p, s);
          } },
        { "capo-3",
          [] (VelloranProcessor& p) {
              // A sounding C major under a capo at the 3rd fret is fingered as an A shape.
              setParameter (p, "capo", 3.0f);
              setHistory (p, { { 0.0, 2.4, major (kG), -1 }, { 2.4, 6.0, major (kC), -1 } });
              publish (p, sounding (major (kC), -1, 6.0));
          } },
    };

    return scenes;
}
} // namespace scenes
