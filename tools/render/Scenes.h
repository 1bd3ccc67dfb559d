#pragma once

#include "plugin/Processor.h"

#include <functional>
#include <vector>

/** Hand-made processor states for the render tool: each scene sets parameters, the published
    snapshot and the history of a fresh processor without running any audio. To show another
    state, add a scene to allScenes(). */
namespace scenes
{
/** A named state and the window sizes it is rendered at. */
struct Scene
{
    const char* name;
    std::function<void (VelloranProcessor&)> setUp;
    bool allSizes = false; ///< also render at the smallest and largest window size
};

/** Every scene, in render order. */
const std::vector<Scene>& allScenes();

/** The gallery states of the five views (rendered after allScenes()). */
const std::vector<Scene>& galleryScenes();

/** Sets a parameter to a plain (unnormalised) value, as the host would. */
void setParameter (VelloranProcessor& processor, const char* id, float plainValue);

/** Replaces the history with the given segments (oldest first, at most Engine::kHistorySize). */
void setHistory (VelloranProcessor& processor, const std::vector<ChordSegment>& segments);

/** Publishes a snapshot as the audio thread would. */
void publish (VelloranProcessor& processor, const DisplaySnapshot& snapshot);

/** A snapshot of a chord sounding clearly: its notes lit, its tones in the profile, the given
    alternatives and a level above the gate. */
DisplaySnapshot sounding (int chordIndex, int bass, double now);
} // namespace scenes
