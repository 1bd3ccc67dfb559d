// Painting cost of the five views at their editor sizes, one refresh tick's worth each: the
// editor repaints all of them 30 times a second, so together they must stay far below 33 ms.

#include "display/DisplayState.h"
#include "editor/Editor.h"
#include "views/ChordCard.h"
#include "views/CircleView.h"
#include "views/GripView.h"
#include "views/NoteStrip.h"
#include "views/TimelineView.h"

#include <benchmark/benchmark.h>

namespace
{
/** A busy display: G major sounding, alternatives, lit notes and a full 16-second history. */
DisplayState busyState()
{
    DisplayState state;
    auto& s = state.snapshot;
    s.currentChord = 7 * 22;
    s.lastChord = s.currentChord;
    s.chordConfidence = 0.87f;
    s.candidates[1] = { 4 * 22 + 1, 0.12f };
    s.candidates[2] = { 2 * 22, 0.05f };
    s.aboveGate = true;
    s.levelDb = -18.0f;
    s.lowestNote = 43;
    s.snapshotTime = 40.0;

    for (int pc = 0; pc < 12; ++pc)
        s.chroma[pc] = (pc == 7 || pc == 11 || pc == 2) ? 1.0f : 0.1f;

    for (int k = 0; k < 53; k += 3)
        s.notes[k] = 0.6f;

    for (int i = 0; i < 40; ++i)
        state.segments.push_back ({ 20.0 + 0.5 * i, 20.5 + 0.5 * i, (i * 5) % chord::kNumChords, -1 });

    return state;
}

template <typename View>
void paintView (benchmark::State& bench, View& view, int width, int height)
{
    view.setSize (width, height);
    juce::Image image (juce::Image::ARGB, width, height, true);

    for (auto _ : bench)
    {
        juce::Graphics g (image);
        view.paintEntireComponent (g, false);
        benchmark::ClobberMemory();
    }
}

void BM_ChordCard (benchmark::State& bench)
{
    const juce::ScopedJuceInitialiser_GUI framework;
    const auto state = busyState();
    ChordCard view;
    view.state = &state;
    paintView (bench, view, 470, 300);
}

void BM_GripView (benchmark::State& bench)
{
    const juce::ScopedJuceInitialiser_GUI framework;
    GripView view;
    view.showChord (7 * 22, -1, 0);
    paintView (bench, view, 250, 300);
}

void BM_CircleView (benchmark::State& bench)
{
    const juce::ScopedJuceInitialiser_GUI framework;
    const auto state = busyState();
    CircleView view;
    view.state = &state;
    paintView (bench, view, 332, 300);
}

void BM_NoteStrip (benchmark::State& bench)
{
    const juce::ScopedJuceInitialiser_GUI framework;
    const auto state = busyState();
    NoteStrip view;
    view.update (state.snapshot, chord::German);
    paintView (bench, view, 1068, 96);
}

void BM_TimelineView (benchmark::State& bench)
{
    const juce::ScopedJuceInitialiser_GUI framework;
    const auto state = busyState();
    TimelineView view;
    view.state = &state;
    paintView (bench, view, 1068, 96);
}
/** One refresh tick of the whole window as the desktop peer runs it: the tick, then the views'
    rectangles cleared and painted from the editor down (background included) with the windows'
    renderer. The display is busy (the note strip changes on every tick) or at rest (every view's
    frame unchanged). */
void BM_EditorTick (benchmark::State& bench, bool busy)
{
    const juce::ScopedJuceInitialiser_GUI framework;
    VelloranProcessor processor;

    if (busy)
    {
        const auto state = busyState();
        processor.publishedSnapshot = state.snapshot;
    }
    VelloranEditor editor (processor);
    juce::Image image (juce::Image::ARGB, VelloranEditor::kDesignWidth, VelloranEditor::kDesignHeight, true);
    juce::RectangleList<int> dirty;

    for (auto* view : std::initializer_list<juce::Component*> { &editor.chordCard, &editor.gripView, &editor.circleView,
                                                                &editor.noteStrip, &editor.timelineView })
        dirty.add (view->getBoundsInParent());

    for (auto _ : bench)
    {
        editor.tick();

        for (const auto& area : dirty)
            image.clear (area);

        WindowRenderer renderer (image, {}, dirty);
        juce::Graphics g (renderer);
        editor.paintEntireComponent (g, true);
        benchmark::ClobberMemory();
    }

    int drawn = 0;
    int copied = 0;

    for (const auto* view : editor.views())
    {
        drawn += FrameCache::of (*view)->framesDrawn;
        copied += FrameCache::of (*view)->framesCopied;
    }

    bench.counters["framesDrawn"] = drawn;
    bench.counters["framesCopied"] = copied;
}
} // namespace

BENCHMARK (BM_ChordCard)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_GripView)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_CircleView)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_NoteStrip)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_TimelineView)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (BM_EditorTick, busy, true)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (BM_EditorTick, atRest, false)->Unit (benchmark::kMicrosecond);

BENCHMARK_MAIN();
