#include "common/GuitarSynth.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

namespace
{
const char* const kIds[] = { "instrument", "vocab", "speed", "notation", "slash", "midiout",
                             "tuning", "smooth", "gate", "refhz", "capo" };
const char* const kNames[] = { "Instrument", "Akkordvorrat", "Reaktion", "Notation", "Umkehrungen",
                               "MIDI-Ausgabe", "Stimmung", "Glättung", "Schwelle",
                               "Kammerton", "Kapodaster" };

/** The bundles under test: the build's own, or installed ones named by VELLORAN_VST3_BUNDLE and
    VELLORAN_LV2_DIR in the environment (the package test loads them from the system folders). */
juce::String vst3Bundle()
{
    return juce::SystemStats::getEnvironmentVariable ("VELLORAN_VST3_BUNDLE", VELLORAN_VST3_BUNDLE);
}

juce::String lv2Dir()
{
    return juce::SystemStats::getEnvironmentVariable ("VELLORAN_LV2_DIR", VELLORAN_LV2_DIR);
}

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* p : plugin.getParameters())
        if (p->getName (100) == name)
            return p;
    return nullptr;
}

/** Runs a few seconds of a two-tone signal through the plug-in and checks that it comes out
    unchanged: the plug-in only listens. */
void expectPassThrough (juce::AudioPluginInstance& plugin, int numChannels)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 480;
    plugin.setPlayConfigDetails (numChannels, numChannels, rate, blockSize);
    plugin.prepareToPlay (rate, blockSize);

    juce::AudioBuffer<float> buffer (numChannels, blockSize);
    juce::MidiBuffer midi;
    int64_t sampleIndex = 0;
    float worst = 0.0f;

    for (int block = 0; block < 3 * 100; ++block)
    {
        juce::AudioBuffer<float> input (numChannels, blockSize);
        for (int i = 0; i < blockSize; ++i, ++sampleIndex)
        {
            const auto t = (double) sampleIndex / rate;
            const auto v = (float) (0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * 196.0 * t)
                                    + 0.2 * std::sin (2.0 * juce::MathConstants<double>::pi * 293.66 * t));
            for (int c = 0; c < numChannels; ++c)
                input.setSample (c, i, c == 0 ? v : -0.5f * v);
        }
        buffer.makeCopyOf (input);
        midi.clear();
        plugin.processBlock (buffer, midi);

        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < blockSize; ++i)
                worst = juce::jmax (worst, std::abs (buffer.getSample (c, i) - input.getSample (c, i)));
    }

    plugin.releaseResources();
    EXPECT_EQ (worst, 0.0f) << "the output must equal the input";
}

/** Names must be there; VST3 also keeps the host order (LV2 hosts order ports their own way and
    carry no value texts for float parameters). */
void expectParameters (juce::AudioPluginInstance& plugin, bool vst3)
{
    for (int i = 0; i < 11; ++i)
    {
        auto* p = findParameter (plugin, juce::String::fromUTF8 (kNames[i]));
        ASSERT_NE (p, nullptr) << kNames[i];
        if (vst3)
            EXPECT_EQ (p->getParameterIndex(), i) << kNames[i];
    }

    if (vst3)
    {
        EXPECT_EQ (findParameter (plugin, "Kammerton")->getCurrentValueAsText(), "440.0 Hz");
        EXPECT_EQ (findParameter (plugin, "Schwelle")->getCurrentValueAsText(), "-55 dB");
        EXPECT_EQ (findParameter (plugin, juce::String::fromUTF8 ("Glättung"))->getCurrentValueAsText(), "50 %");
        EXPECT_EQ (findParameter (plugin, "Kapodaster")->getCurrentValueAsText(), "ohne");
        EXPECT_EQ (findParameter (plugin, "Instrument")->getCurrentValueAsText(), "Akustikgitarre");
    }
}

/** Lets parameter changes reach the plug-in: LV2 delivers them with the next run call. */
void runOneBlock (juce::AudioPluginInstance& plugin)
{
    plugin.setPlayConfigDetails (2, 2, 48000.0, 512);
    plugin.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    juce::MidiBuffer midi;
    plugin.processBlock (buffer, midi);
    plugin.releaseResources();
}

/** Changes two parameters, saves, loads into a fresh instance and compares. */
void expectStateRoundTrip (juce::AudioPluginFormat& format, const juce::PluginDescription& desc,
                           juce::AudioPluginInstance& plugin)
{
    auto* capo = findParameter (plugin, "Kapodaster");
    auto* refhz = findParameter (plugin, "Kammerton");
    ASSERT_TRUE (capo != nullptr && refhz != nullptr);
    capo->setValueNotifyingHost (3.0f / 11.0f);
    refhz->setValueNotifyingHost ((442.0f - 415.0f) / 51.0f);
    runOneBlock (plugin);

    juce::MemoryBlock state;
    plugin.getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    juce::String error;
    auto other = format.createInstanceFromDescription (desc, 48000.0, 512, error);
    ASSERT_NE (other, nullptr) << error;
    EXPECT_EQ (findParameter (*other, "Kapodaster")->getValue(), 0.0f);
    other->setStateInformation (state.getData(), (int) state.getSize());
    runOneBlock (*other);
    EXPECT_NEAR (findParameter (*other, "Kapodaster")->getValue(), 3.0f / 11.0f, 1.0e-6f);
    EXPECT_NEAR (findParameter (*other, "Kammerton")->getValue(), (442.0f - 415.0f) / 51.0f, 1.0e-5f);
}

/** The built VST3, loaded, set to stereo and prepared; null (with a failure noted) if it cannot be. */
std::unique_ptr<juce::AudioPluginInstance> preparedVst3 (double rate, int blockSize)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, vst3Bundle());
    EXPECT_EQ (types.size(), 1);
    if (types.isEmpty())
        return nullptr;
    juce::String error;
    auto plugin = format.createInstanceFromDescription (*types[0], rate, blockSize, error);
    EXPECT_NE (plugin, nullptr) << error;
    if (plugin != nullptr)
    {
        plugin->setPlayConfigDetails (2, 2, rate, blockSize);
        plugin->prepareToPlay (rate, blockSize);
    }
    return plugin;
}

class HostFixture : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juce;
};
} // namespace

TEST_F (HostFixture, Vst3BundleLoadsRunsAndKeepsState)
{
    juce::VST3PluginFormat format;
    const juce::File bundle (vst3Bundle());
    ASSERT_TRUE (bundle.isDirectory()) << bundle.getFullPathName();

    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle.getFullPathName());
    ASSERT_EQ (types.size(), 1);
    const auto& desc = *types[0];
    EXPECT_EQ (desc.name, "Velloran");
    EXPECT_EQ (desc.manufacturerName, "Tamsor Soft");
    EXPECT_EQ (desc.version, VELLORAN_VERSION);
    EXPECT_FALSE (desc.isInstrument);

    juce::String error;
    auto plugin = format.createInstanceFromDescription (desc, 48000.0, 512, error);
    ASSERT_NE (plugin, nullptr) << error;
    EXPECT_EQ (plugin->getName(), "Velloran");
    EXPECT_TRUE (plugin->producesMidi());
    EXPECT_FALSE (plugin->acceptsMidi());

    // The VST3 wrapper adds its own bypass switch after the eleven parameters.
    EXPECT_GE (plugin->getParameters().size(), 11);
    EXPECT_LE (plugin->getParameters().size(), 12);
    expectParameters (*plugin, true);

    expectPassThrough (*plugin, 2);
    expectStateRoundTrip (format, desc, *plugin);
}

TEST_F (HostFixture, Lv2BundleLoadsRunsAndKeepsState)
{
    juce::LV2PluginFormat format;
    const auto uris = format.searchPathsForPlugins (juce::FileSearchPath (lv2Dir()), true);
    ASSERT_TRUE (uris.contains (VELLORAN_LV2_URI)) << uris.joinIntoString (", ");

    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, VELLORAN_LV2_URI);
    ASSERT_EQ (types.size(), 1);
    const auto& desc = *types[0];
    EXPECT_EQ (desc.name, "Velloran");

    juce::String error;
    auto plugin = format.createInstanceFromDescription (desc, 48000.0, 512, error);
    ASSERT_NE (plugin, nullptr) << error;

    // LV2 carries no value-text functions for float parameters; names and order must hold.
    expectParameters (*plugin, false);

    // The choices as a host reads them from the description: every item at its index, the
    // default item shown at load. This framework version's LV2 host reads scale-point labels
    // byte by byte instead of as UTF-8 (the description itself is UTF-8, as Turtle requires).
    const auto asHostReadsIt = [] (const char* utf8) {
        juce::String text;
        for (auto* c = utf8; *c != 0; ++c)
            text += juce::String::charToString ((juce::juce_wchar) (unsigned char) *c);
        return text;
    };
    struct Choice
    {
        const char* name;
        const char* defaultItem;
        std::vector<const char*> items;
    };
    const Choice choices[] = {
        { "Instrument", "Akustikgitarre", { "Akustikgitarre", "E-Gitarre clean", "E-Gitarre verzerrt", "Anderes Instrument" } },
        { "Akkordvorrat", "Standard (+ 7, maj7, sus, dim, 6)", { "Einfach (Dur, Moll, 5)", "Standard (+ 7, maj7, sus, dim, 6)", "Erweitert (+ 9, m7b5, dim7 …)" } },
        { "Reaktion", "Präzise", { "Präzise", "Schnell" } },
        { "Notation", "Deutsch (H, B)", { "Deutsch (H, B)", "International (B, Bb)" } },
        { "Umkehrungen", "Mit Basston (C/E)", { "Ohne Basston", "Mit Basston (C/E)" } },
        { "MIDI-Ausgabe", "Aus", { "Aus", "Akkord", "Nur Basston" } },
        { "Stimmung", "Automatisch", { "Automatisch", "Kammerton fest" } },
    };
    for (const auto& choice : choices)
    {
        auto* p = findParameter (*plugin, choice.name);
        ASSERT_NE (p, nullptr) << choice.name;
        EXPECT_EQ (p->getCurrentValueAsText(), asHostReadsIt (choice.defaultItem)) << choice.name;
        juce::StringArray items;
        for (auto* item : choice.items)
            items.add (asHostReadsIt (item));
        EXPECT_EQ (p->getAllValueStrings(), items) << choice.name;
    }

    expectPassThrough (*plugin, 2);
    expectStateRoundTrip (format, desc, *plugin);
}

namespace
{
/** Plays the signal through the plugin in 512-sample blocks with MIDI output on ("Akkord") and
    returns the note-ons by sample position. */
std::map<int64_t, std::set<int>> sentNotes (juce::AudioPluginInstance& plugin, const std::vector<float>& signal)
{
    constexpr int blockSize = 512;
    findParameter (plugin, "MIDI-Ausgabe")->setValueNotifyingHost (0.5f); // "Akkord"
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    std::map<int64_t, std::set<int>> sent;

    for (size_t start = 0; start + blockSize <= signal.size(); start += blockSize)
    {
        for (int i = 0; i < blockSize; ++i)
            for (int c = 0; c < 2; ++c)
                buffer.setSample (c, i, signal[start + (size_t) i]);
        midi.clear();
        plugin.processBlock (buffer, midi);
        for (const auto event : midi)
            if (event.getMessage().isNoteOn())
                sent[(int64_t) start + event.samplePosition].insert (event.getMessage().getNoteNumber());
    }

    plugin.releaseResources();
    return sent;
}
} // namespace

TEST_F (HostFixture, Vst3SendsOnlyTheStrummedChordAsMidi)
{
    // An open C (x32010, strings 12 ms apart) through the hosted VST3 at 48 kHz in 512-sample
    // blocks, MIDI output on: one chord is sent, C over its root, never C/E or another chord, at
    // the attack or while the strings die away. Two kinds of string: the test synth's plucked
    // ones and plain harmonic ones whose low strings fade sooner. (This framework's LV2 host
    // passes no MIDI out; Lv2RealHost covers the LV2 bundle's MIDI.)
    constexpr double rate = 48000.0;
    std::vector<float> plucked ((size_t) (3.0 * rate), 0.0f);
    testsynth::strum (plucked, "x32010", 0.5);
    std::vector<float> harmonic ((size_t) (4.0 * rate), 0.0f);
    testsynth::harmonicStrum (harmonic, "x32010", 0.5, rate);

    for (const auto* signal : { &plucked, &harmonic })
    {
        SCOPED_TRACE (signal == &plucked ? "plucked" : "harmonic");
        auto plugin = preparedVst3 (rate, 512);
        ASSERT_NE (plugin, nullptr);
        const auto sent = sentNotes (*plugin, *signal);
        EXPECT_EQ (sent.size(), 1u) << "one chord for one strum";

        for (const auto& [position, notes] : sent)
        {
            EXPECT_EQ (*notes.begin() % 12, 0) << "bass of the chord sent at sample " << position;
            for (int note : notes)
                EXPECT_TRUE (note % 12 == 0 || note % 12 == 4 || note % 12 == 7) << note << " at sample " << position;
        }
    }
}

//==================================================================================================
// Soak run (not part of the test suite: tools/soak/run.sh runs it under a virtual display).
// The built VST3 with its editor open: one thread feeds a long chord sequence in host-sized blocks
// while the editor's 30 Hz refresh reads the published results on the message thread. Memory
// must not grow once the first minute of audio has been analysed.
namespace
{
long residentKiB (const char* field)
{
    juce::StringArray lines;
    juce::File ("/proc/self/status").readLines (lines);
    for (auto& line : lines)
        if (line.startsWith (field))
            return line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();
    return -1;
}

/** Sixteen seconds of strummed chords (G, D, Em, C and a pause) as a loop, made once. */
std::vector<float> chordLoop (double rate)
{
    const int openStrings[6] = { 40, 45, 50, 55, 59, 64 };
    const char* grips[] = { "320003", "xx0232", "022000", "x32010" };
    std::vector<float> out ((size_t) (16.0 * rate), 0.0f);

    for (int g = 0; g < 4; ++g)
        for (int s = 0; s < 6; ++s)
        {
            if (grips[g][s] == 'x')
                continue;
            const auto midi = openStrings[s] + (grips[g][s] - '0');
            const auto f0 = 440.0 * std::pow (2.0, (midi - 69) / 12.0);
            const auto onset = (size_t) ((g * 3.5 + s * 0.012) * rate);
            for (size_t i = onset; i < onset + (size_t) (3.3 * rate) && i < out.size(); ++i)
            {
                const auto t = (double) (i - onset) / rate;
                double v = 0.0;
                for (int h = 1; h <= 8; ++h)
                    v += std::sin (2.0 * juce::MathConstants<double>::pi * h * f0 * t) / (h * h);
                out[i] += (float) (0.08 * v * std::exp (-t / 1.5));
            }
        }
    return out;
}
} // namespace

TEST_F (HostFixture, DISABLED_SoakWithEditorOpen)
{
    const auto minutes = juce::jmax (0.1, juce::SystemStats::getEnvironmentVariable ("VELLORAN_SOAK_MINUTES", "30").getDoubleValue());
    constexpr double rate = 48000.0;
    constexpr int prepared = 1024;
    const int hostBlocks[] = { 128, 256, 480, 512, 1024, 64, 441 };

    auto plugin = preparedVst3 (rate, prepared);
    ASSERT_NE (plugin, nullptr);

    // MIDI output on, so the whole output path runs.
    findParameter (*plugin, "MIDI-Ausgabe")->setValueNotifyingHost (0.5f);

    // Creating the host-side editor creates the plug-in's view and with it the real editor, whose
    // refresh timer runs on this message loop (it needs no window on screen for that).
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);

    const auto loop = chordLoop (rate);
    const auto totalSamples = (int64_t) (minutes * 60.0 * rate);
    std::atomic<long> midiEvents { 0 };
    std::atomic<long> warmRss { -1 };

    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, prepared);
        juce::MidiBuffer midi;
        midi.ensureSize (4096);
        int64_t position = 0;
        for (int b = 0; position < totalSamples; ++b)
        {
            const int n = hostBlocks[b % 7];
            buffer.setSize (2, n, false, false, true);
            for (int i = 0; i < n; ++i)
            {
                const auto v = loop[(size_t) ((position + i) % (int64_t) loop.size())];
                buffer.setSample (0, i, v);
                buffer.setSample (1, i, v);
            }
            midi.clear();
            plugin->processBlock (buffer, midi);
            midiEvents += midi.getNumEvents();
            position += n;
            if (warmRss < 0 && position > (int64_t) (60.0 * rate))
                warmRss = residentKiB ("VmRSS");
        }
        juce::MessageManager::getInstance()->stopDispatchLoop();
    });

    const auto start = juce::Time::getMillisecondCounterHiRes();
    // The message thread runs the editor's refresh until the audio thread is done.
    juce::MessageManager::getInstance()->runDispatchLoop();
    audio.join();

    const auto finalRss = residentKiB ("VmRSS");
    const auto peakRss = residentKiB ("VmHWM");
    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
    std::printf ("soak: %.1f min of audio in %.1f s (%.0fx real time), %ld MIDI events\n"
                 "soak: resident after the first minute %ld KiB, at the end %ld KiB, peak %ld KiB\n",
                 minutes, seconds, minutes * 60.0 / seconds, midiEvents.load(), warmRss.load(), finalRss, peakRss);

    editor.reset();
    plugin->releaseResources();

    EXPECT_GT (midiEvents.load(), 0) << "chords were recognised and played";
    if (warmRss > 0)
        EXPECT_LT (finalRss - warmRss, 8 * 1024) << "resident memory grew during the run";
}
