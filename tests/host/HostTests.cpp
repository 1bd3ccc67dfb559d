#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
const char* const kIds[] = { "instrument", "vocab", "speed", "notation", "slash", "midiout",
                             "tuning", "smooth", "gate", "refhz", "capo" };
const char* const kNames[] = { "Instrument", "Akkordvorrat", "Reaktion", "Notation", "Umkehrungen",
                               "MIDI-Ausgabe", "Stimmung", "Gl\xc3\xa4ttung", "Schwelle",
                               "Kammerton", "Kapodaster" };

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
        EXPECT_EQ (findParameter (plugin, juce::String::fromUTF8 ("Gl\xc3\xa4ttung"))->getCurrentValueAsText(), "50 %");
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

class HostFixture : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juce;
};
} // namespace

TEST_F (HostFixture, Vst3BundleLoadsRunsAndKeepsState)
{
    juce::VST3PluginFormat format;
    const juce::File bundle (VELLORAN_VST3_BUNDLE);
    ASSERT_TRUE (bundle.isDirectory()) << bundle.getFullPathName();

    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle.getFullPathName());
    ASSERT_EQ (types.size(), 1);
    const auto& desc = *types[0];
    EXPECT_EQ (desc.name, "Velloran");
    EXPECT_EQ (desc.manufacturerName, "Tamsor Soft");
    EXPECT_EQ (desc.version, "1.0.1");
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
    const auto uris = format.searchPathsForPlugins (juce::FileSearchPath (VELLORAN_LV2_DIR), true);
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
    EXPECT_EQ (findParameter (*plugin, "Instrument")->getCurrentValueAsText(), "Akustikgitarre");

    expectPassThrough (*plugin, 2);
    expectStateRoundTrip (format, desc, *plugin);
}
