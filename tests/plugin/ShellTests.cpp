/*
 * Pins down what a host sees of the plugin: the parameters with their order and texts, the layout
 * of the saved state, the bus layouts and the processor's identity, and also how raw parameter
 * values decode to chord::Settings. The state tests build blocks with stateOf, or with
 * blockWithXml for malformed text, load them into a processor and compare the raw values from
 * allValues before and after. Since order, IDs and bytes are compared literally, a change to one
 * of them fails here before it can affect saved sessions.
 */
#include "plugin/Parameters.h"
#include "plugin/Processor.h"

#include "common/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
juce::String textOf (juce::AudioProcessorParameter& p)
{
    return p.getCurrentValueAsText();
}

juce::RangedAudioParameter& param (VelloranProcessor& proc, const char* id)
{
    auto* p = proc.parameters.getParameter (id);
    EXPECT_NE (p, nullptr) << id;
    return *p;
}

// Takes the value in the parameter's own units, such as -40 for dB or 2 for the third item of a
// choice, not the 0 to 1 a host uses.
void setValue (VelloranProcessor& proc, const char* id, float plainValue)
{
    EXPECT_TRUE (testsupport::setPlainValue (proc, id, plainValue)) << id;
}
} // namespace

TEST (Parameters, HostOrderNamesDefaultsAndTexts)
{
    struct Row
    {
        const char* id;
        const char* name;
        const char* defaultText;
    };
    // The position in this table is the index under which the host sees the parameter, so a new
    // row in the middle would shift the ones after it.
    const Row rows[] = {
        { "instrument", "Instrument", "Akustikgitarre" },
        { "vocab", "Akkordvorrat", "Standard (+ 7, maj7, sus, dim, 6)" },
        { "speed", "Reaktion", "Präzise" },
        { "notation", "Notation", "Deutsch (H, B)" },
        { "slash", "Umkehrungen", "Mit Basston (C/E)" },
        { "midiout", "MIDI-Ausgabe", "Aus" },
        { "tuning", "Stimmung", "Automatisch" },
        { "smooth", "Glättung", "50 %" },
        { "gate", "Schwelle", "-55 dB" },
        { "refhz", "Kammerton", "440.0 Hz" },
        { "capo", "Kapodaster", "ohne" },
    };

    VelloranProcessor proc;
    const auto& all = proc.getParameters();
    ASSERT_EQ (all.size(), 11);

    for (int i = 0; i < 11; ++i)
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (all[i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), rows[i].id) << "host index " << i;
        // The names and texts contain umlauts, and juce::String expects plain ASCII from a bare
        // char pointer, hence the explicit UTF-8 conversion.
        EXPECT_EQ (p->getName (100), juce::String::fromUTF8 (rows[i].name));
        EXPECT_EQ (textOf (*p), juce::String::fromUTF8 (rows[i].defaultText)) << rows[i].id;
        EXPECT_EQ (p->getVersionHint(), 1);
        EXPECT_TRUE (p->isAutomatable());
    }

    EXPECT_EQ (all[4]->getName (100), "Umkehrungen");
    EXPECT_EQ (all[10]->getName (100), "Kapodaster");
}

TEST (Parameters, ValueTexts)
{
    struct Case
    {
        const char* id;
        float value;
        const char* text;
    };
    // For the choice parameters the value is the item's index. The capo case with 2.6 reads "3.
    // Bund" because the value is snapped to a whole fret before it becomes text.
    const Case cases[] = {
        { "capo", 1.0f, "1. Bund" },
        { "capo", 11.0f, "11. Bund" },
        { "capo", 2.6f, "3. Bund" },
        { "refhz", 415.0f, "415.0 Hz" },
        { "refhz", 466.0f, "466.0 Hz" },
        { "refhz", 442.0f, "442.0 Hz" },
        { "gate", -80.0f, "-80 dB" },
        { "smooth", 0.0f, "0 %" },
        { "smooth", 100.0f, "100 %" },
        { "vocab", 2.0f, "Erweitert (+ 9, m7b5, dim7 …)" },
        { "instrument", 2.0f, "E-Gitarre verzerrt" },
    };

    VelloranProcessor proc;
    for (const auto& c : cases)
    {
        // One processor serves all the cases, because each case sets the parameter it then reads.
        setValue (proc, c.id, c.value);
        EXPECT_EQ (textOf (param (proc, c.id)), juce::String::fromUTF8 (c.text)) << c.id << " " << c.value;
    }

    // The text functions round halves to even, as the framework does.
    EXPECT_EQ (params::percentText (2.5f, 0), "2 %");
    // -54.5 lies midway between -55 and -54, and the even neighbour is -54. Rounding halves away
    // from zero would give -55.
    EXPECT_EQ (params::decibelText (-54.5f, 0), "-54 dB");
    // 0.4 rounds to fret 0, which is shown as a word instead of a number.
    EXPECT_EQ (params::capoText (0.4f, 0), "ohne");

    // Snapped to whole frets and clamped to the range.
    setValue (proc, "capo", 2.6f);
    // Reading the raw value shows that the snapping applies to what is stored and not just to its
    // text.
    EXPECT_FLOAT_EQ (proc.capoValue->load(), 3.0f);
    EXPECT_FLOAT_EQ (param (proc, "refhz").convertFrom0to1 (1.0f), 466.0f);
}

//==================================================================================================
namespace
{
juce::MemoryBlock stateOf (VelloranProcessor& proc)
{
    juce::MemoryBlock block;
    proc.getStateInformation (block);
    return block;
}

/** A block in the saved layout around the given text, which may hold any bytes. */
juce::MemoryBlock blockWithXml (const std::string& xml)
{
    juce::MemoryBlock block;
    // The length counts the bytes of the text alone, without the header or the closing zero. A
    // text of 4 bytes makes a block of 8 + 4 + 1 = 13 bytes.
    const auto n = (uint32_t) xml.size();
    // Both header words are stored in little-endian order on every platform, so the first one
    // reads "VC2!" byte by byte.
    const uint32_t header[2] = { juce::ByteOrder::swapIfBigEndian ((uint32_t) 0x21324356),
                                 juce::ByteOrder::swapIfBigEndian (n) };
    block.append (header, 8);
    block.append (xml.data(), n);
    // The one byte appended is the terminating zero of the empty literal, which closes the block.
    block.append ("", 1);
    return block;
}

// Returns plain values in the order of params::kAllIds, which is the order of the value tables in
// the tests below.
std::vector<float> allValues (VelloranProcessor& proc)
{
    std::vector<float> values;
    for (auto* id : params::kAllIds)
        values.push_back (proc.parameters.getRawParameterValue (id)->load());
    return values;
}
} // namespace

TEST (State, BlockLayout)
{
    VelloranProcessor proc;
    const auto block = stateOf (proc);
    // Nine bytes are the 8 of the header and the closing zero. Stopping here on a smaller block
    // also keeps the unsigned size - 9 below from wrapping round.
    ASSERT_GT (block.getSize(), 9u);
    const auto* bytes = static_cast<const char*> (block.getData());
    EXPECT_EQ (juce::String (bytes, 4), "VC2!");
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (uint32_t) block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    // The text starts after the 8 header bytes, and the closing zero of the block ends the string.
    const juce::String xml (juce::CharPointer_UTF8 (bytes + 8));
    EXPECT_TRUE (xml.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_FALSE (xml.containsChar ('\n'));
    // The root may carry attributes, so both the bare tag and a tag name followed by a space are
    // accepted.
    EXPECT_TRUE (xml.contains ("<VELLORAN>") || xml.contains ("<VELLORAN "));
    EXPECT_TRUE (xml.contains ("<PARAM id=\"refhz\" value=\"440.0\"/>")) << xml;

    // Children in byte order of their IDs.
    const auto tree = proc.parameters.copyState();
    ASSERT_EQ (tree.getNumChildren(), 11);
    // This order differs from the host order, in which "instrument" comes first, so the saved
    // children do not follow the parameter indices.
    const char* sorted[] = { "capo", "gate", "instrument", "midiout", "notation", "refhz",
                             "slash", "smooth", "speed", "tuning", "vocab" };
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ (tree.getChild (i).getProperty ("id").toString(), sorted[i]);
}

TEST (State, RoundTripRestoresEveryValue)
{
    VelloranProcessor source;
    // Each value differs from its parameter's default, so one that is not restored cannot pass
    // unnoticed in the fresh target.
    const float changed[] = { 2, 0, 1, 1, 0, 2, 1, 73, -31, 442, 5 };
    for (int i = 0; i < 11; ++i)
        setValue (source, params::kAllIds[i], changed[i]);
    const auto block = stateOf (source);

    VelloranProcessor target;
    target.setStateInformation (block.getData(), (int) block.getSize());
    const auto restored = allValues (target);
    for (int i = 0; i < 11; ++i)
        EXPECT_FLOAT_EQ (restored[(size_t) i], changed[i]) << params::kAllIds[i];
    EXPECT_EQ (textOf (param (target, "refhz")), "442.0 Hz");
}

TEST (State, MalformedAndPartialBlocks)
{
    const auto valid = [] {
        VelloranProcessor p;
        return stateOf (p);
    }();

    auto wrongMagic = valid;
    static_cast<char*> (wrongMagic.getData())[0] = 'X';
    auto zeroLength = valid;
    // Clears the four length bytes behind the magic and leaves the text itself intact.
    std::memset (static_cast<char*> (zeroLength.getData()) + 4, 0, 4);

    struct Case
    {
        const char* what;
        juce::MemoryBlock block;
        // False means the block is refused as a whole and no value moves. True means it is read:
        // capo becomes 4, and the gate, which is missing from the text, returns to its default.
        bool changes;
    };
    std::vector<Case> cases;
    cases.push_back ({ "8 bytes", juce::MemoryBlock (valid.getData(), 8), false });
    cases.push_back ({ "empty", juce::MemoryBlock(), false });
    cases.push_back ({ "wrong magic", wrongMagic, false });
    cases.push_back ({ "length 0", zeroLength, false });
    cases.push_back ({ "unparsable", blockWithXml ("<VELLORAN><PARAM id=\"capo\" value="), false });
    // This text is well-formed, so it is the name of the root alone that gets it refused.
    cases.push_back ({ "other root", blockWithXml ("<OTHER><PARAM id=\"capo\" value=\"4\"/></OTHER>"), false });
    cases.push_back ({ "mismatched end tag", blockWithXml ("<VELLORAN><PARAM id=\"capo\" value=\"4\"></VELLORAN>"), false });
    cases.push_back ({ "text after the root", blockWithXml ("<VELLORAN><PARAM id=\"capo\" value=\"4\"/></VELLORAN>x"), false });
    const char zeroInside[] = "<VELLORAN><PARAM id=\"capo\" value=\"4\"/>\0</VELLORAN>";
    // The explicit length keeps the zero byte and what follows it, because a string built from the
    // bare pointer would end there. The 1 taken off is the terminator that sizeof counts.
    cases.push_back ({ "zero byte inside the text", blockWithXml (std::string (zeroInside, sizeof (zeroInside) - 1)), false });
    // The entity would expand to the valid value 4, yet a document type is enough to refuse the
    // block.
    cases.push_back ({ "document type",
                       blockWithXml ("<!DOCTYPE VELLORAN [<!ENTITY v \"4\">]><VELLORAN><PARAM id=\"capo\" value=\"&v;\"/></VELLORAN>"),
                       false });
    // Neither the outer capo nor the nested gate may be applied.
    cases.push_back ({ "elements below the children",
                       blockWithXml ("<VELLORAN><PARAM id=\"capo\" value=\"4\"><PARAM id=\"gate\" value=\"-70\"/></PARAM></VELLORAN>"),
                       false });
    // The names run from a0 to a4999 without a repeat, so the text is well-formed and it is the
    // number of attributes that gets it refused.
    std::string manyAttributes = "<VELLORAN><PARAM id=\"capo\" value=\"4\"";
    for (int i = 0; i < 5000; ++i)
        manyAttributes += " a" + std::to_string (i) + "=\"\"";
    cases.push_back ({ "thousands of attributes", blockWithXml (manyAttributes + "/></VELLORAN>"), false });
    // A valid capo stands in front of each bad refhz. Since capo must not move either, the values
    // have to be checked before the first one is applied.
    for (const auto* value : { "NaN", " 4", "4x", "", "-3e16666666666" }) // the last overflowed the framework's reader
        cases.push_back ({ "value not a plain number", blockWithXml (std::string ("<VELLORAN><PARAM id=\"capo\" value=\"4\"/><PARAM id=\"refhz\" value=\"") + value + "\"/></VELLORAN>"), false });
    // A leading plus, a bare trailing point and an exponent far beyond the float range all still
    // count as plain numbers.
    cases.push_back ({ "plain numbers", blockWithXml ("<VELLORAN><PARAM id=\"capo\" value=\"+4.\"/><PARAM id=\"refhz\" value=\"-1E+999\"/></VELLORAN>"), true });
    // The name of the root is matched without regard to case.
    cases.push_back ({ "lower-case root", blockWithXml ("<velloran><PARAM id=\"capo\" value=\"4\"/></velloran>"), true });
    cases.push_back ({ "comment, instruction and text in the root",
                       blockWithXml ("<VELLORAN><!-- x --><PARAM id=\"capo\" value=\"4\"/><?x y?>text</VELLORAN>"), true });
    auto longLength = blockWithXml ("<VELLORAN><PARAM id=\"capo\" value=\"4\"/></VELLORAN>");
    // Byte 5 is the second lowest of the length, so 49 (0x31) becomes 0x7f31 = 32561, far more
    // than the block holds. The text that is present is still read.
    static_cast<char*> (longLength.getData())[5] = 0x7f;
    cases.push_back ({ "length beyond the block", longLength, true });

    for (auto& c : cases)
    {
        VelloranProcessor proc;
        // Neither value is a default or appears in the blocks, so the outcomes stay apart: the
        // gate is -40 if untouched and -55 if reset, and capo is 2 if untouched and 4 if loaded.
        setValue (proc, "gate", -40.0f);
        setValue (proc, "capo", 2.0f);
        const auto before = allValues (proc);
        proc.setStateInformation (c.block.getData(), (int) c.block.getSize());
        const auto after = allValues (proc);

        if (! c.changes)
        {
            EXPECT_EQ (before, after) << c.what;
        }
        else
        {
            EXPECT_FLOAT_EQ (proc.capoValue->load(), 4.0f) << c.what;
            EXPECT_FLOAT_EQ (proc.gateValue->load(), -55.0f) << c.what << ": missing children go to defaults";
        }
    }
}

TEST (State, BlocksFoundByFuzzingAreReadSafely)
{
    // Each of these once made the framework's XML parser read past the text or never return;
    // under the sanitizers a regression shows as a report, here as a wrong outcome or a hang.
    // A character reference cut off by a zero byte (the whole input, as found).
    juce::MemoryOutputStream overRead;
    // Stops the test if the text does not decode, since a cut or empty block could be refused for
    // another reason and prove nothing.
    ASSERT_TRUE (juce::Base64::convertFromBase64 (overRead,
                                                  "VkMyISskAgA8T2VmaHpIPlNuIyMmI3gAIyNWQyUyIXempqaipqamhaampqampqampqampqampqampqamptued3Ns"
                                                  "YXNopqampqampqampqampqampqampqampqampqZDNMPDw8PDw8PDw8PDw8PDw8PDw8PDw8PDw8PDw8PDw8PDw8PD"
                                                  "w8PDw8PDw8PDw8PDw8PDw8PDw8PDw8PDw8PDw8PDw8PDw8PDw8PDw8PDw8PDw8PDw8PDw8PDw8PDw8PDw8PDw8PD"
                                                  "w8PDw8PDw8PDw8PDw8PDw8PDw8PDww=="));
    // Text ending inside a multi-byte sequence.
    const unsigned char cutSequence[] = {
        0x56, 0x43, 0x32, 0x21, 0x2b, 0x00, 0x00, 0x00, 0x3c, 0x4f, 0x54, 0x48, 0x45, 0x52, 0x3e, 0x3c,
        0x50, 0x41, 0x52, 0x41, 0x4d, 0x20, 0x69, 0x64, 0x3d, 0x22, 0x63, 0xe7, 0xe7, 0xe7, 0xe7, 0xe7,
        0xe7, 0xe7, 0xe7, 0xe7, 0xe7, 0xe7, 0xe7, 0xe7, 0xe7, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
        0xff, 0xe7, 0xe7, 0xe7, 0xe7, 0xe7, 0xe7, 0xe7, 0xe7, 0x61, 0x70, 0x6f, 0x22, 0x20, 0x76, 0x61,
        0x6c, 0x75, 0x65, 0x3d, 0x22, 0x35, 0x45, 0x52, 0x3e, 0x3c, 0x50, 0x41, 0x52, 0x41, 0x4d, 0x20,
        0x69, 0x64, 0x3d, 0x22, 0x63, 0x61, 0x70, 0x6f, 0x22, 0x20, 0x76, 0x61, 0x6c, 0x75, 0x65, 0x3d,
        0x5c, 0x34, 0x22, 0x2f, 0x22, 0x2f, 0x3e, 0x3c, 0x2f, 0x4f, 0x54, 0x48, 0x45, 0x52, 0x3e, 0x00
    };
    auto cutInOurState = blockWithXml ("<VELLORAN><PARAM id=\"capo\" value=\"4\"/></VELLORAN>  ");
    // The last byte is the closing zero, so size - 2 is the second of the two trailing spaces.
    // 0xe7 opens a three-byte UTF-8 sequence, and the zero comes where its second byte should be.
    static_cast<unsigned char*> (cutInOurState.getData())[cutInOurState.getSize() - 2] = 0xe7;

    struct Case
    {
        const char* what;
        juce::MemoryBlock block;
        bool changes;
    };
    // XML allows a declaration only at the very start of a document, so the last two cases are
    // refused although the tags themselves are complete.
    const Case cases[] = {
        { "over-read", overRead.getMemoryBlock(), false },
        { "cut multi-byte sequence", juce::MemoryBlock (cutSequence, sizeof (cutSequence)), false },
        { "cut sequence in a state of ours", cutInOurState, false },
        // A processing instruction followed by text is well-formed: the state is read.
        { "instruction then text", blockWithXml ("<VELLORAN><PARAM id=\"capo\" value=\"4\"/><?x?>8</VELLORAN>"), true },
        { "declaration inside the root", blockWithXml ("<?xml version=\"1.0\"?><VELLORAN><?xml version=\"1.0\"?>x</VELLORAN>"), false },
        { "declaration after text", blockWithXml ("x<?xml version=\"1.0\"?><VELLORAN/>"), false },
    };

    for (const auto& c : cases)
    {
        VelloranProcessor proc;
        setValue (proc, "capo", 2.0f);
        const auto before = allValues (proc);
        proc.setStateInformation (c.block.getData(), (int) c.block.getSize());
        // Starting from 2 separates a refused block, which leaves 2, from a loaded one, which
        // gives 4, and from a reset to the default 0.
        EXPECT_FLOAT_EQ (proc.capoValue->load(), c.changes ? 4.0f : 2.0f) << c.what;
        if (! c.changes)
        {
            EXPECT_EQ (allValues (proc), before) << c.what;
        }
    }
}

TEST (State, BlocksSavedByEarlierVersionsLoad)
{
    // Real blocks written by version 1.0.1: a fresh instance, every parameter changed, and one
    // saved after loading a lower-case root with an unknown child and an extra property.
    struct Case
    {
        const char* file;
        float values[params::kNumParameters]; // host order
    };
    const Case cases[] = {
        { "1.0.1-default.bin", { 0, 1, 0, 0, 1, 0, 0, 50, -55, 440, 0 } },
        { "1.0.1-changed.bin", { 3, 2, 1, 1, 0, 2, 1, 73, -31, 431.7f, 5 } },
        { "1.0.1-reloaded.bin", { 0, 1, 0, 0, 1, 0, 0, 50, -62, 440, 7 } },
    };

    for (const auto& c : cases)
    {
        juce::MemoryBlock block;
        // A missing file has to stop the test here: with an empty block the load would change
        // nothing, and the comparison would blame the state reader.
        ASSERT_TRUE (juce::File (VELLORAN_SAVED_STATES).getChildFile (c.file).loadFileAsData (block)) << c.file;

        VelloranProcessor proc;
        for (auto* id : params::kAllIds) // away from the defaults, so every value must come from the block
            proc.parameters.getParameter (id)->setValueNotifyingHost (0.37f);
        proc.setStateInformation (block.getData(), (int) block.getSize());

        const auto values = allValues (proc);
        for (int i = 0; i < params::kNumParameters; ++i)
            EXPECT_FLOAT_EQ (values[(size_t) i], c.values[i]) << c.file << " " << params::kAllIds[i];
    }

    // What is not ours survives, and the root is written as "VELLORAN" again.
    juce::MemoryBlock block;
    ASSERT_TRUE (juce::File (VELLORAN_SAVED_STATES).getChildFile ("1.0.1-reloaded.bin").loadFileAsData (block));
    VelloranProcessor proc;
    // Loading and saving again on one processor shows that foreign content is carried in the state
    // and not dropped on reading.
    proc.setStateInformation (block.getData(), (int) block.getSize());
    const auto saved = stateOf (proc);
    const juce::String xml (juce::CharPointer_UTF8 (static_cast<const char*> (saved.getData()) + 8));
    EXPECT_TRUE (xml.contains ("<VELLORAN>")) << xml;
    EXPECT_TRUE (xml.contains ("<PARAM id=\"alien\" value=\"1\"/>")) << xml;
    EXPECT_TRUE (xml.contains ("note=\"x\"")) << xml;
}

TEST (State, PartialAndOutOfRangeValues)
{
    VelloranProcessor proc;
    setValue (proc, "gate", -40.0f);
    setValue (proc, "instrument", 3.0f);

    // Holds one known parameter with a value above its range and one unknown child. The other ten
    // parameters are missing.
    const auto onlyCapo = blockWithXml ("<VELLORAN><PARAM id=\"capo\" value=\"99\"/><PARAM id=\"alien\" value=\"1\"/></VELLORAN>");
    proc.setStateInformation (onlyCapo.getData(), (int) onlyCapo.getSize());

    // 99 is clamped to the top fret, 11, rather than refused. Range errors differ in this from
    // text that is not a number.
    EXPECT_FLOAT_EQ (proc.capoValue->load(), 11.0f);
    // The gate was at -40 and the instrument at 3 before the load. Missing children go back to
    // their defaults, so nothing of the earlier settings remains.
    EXPECT_FLOAT_EQ (proc.gateValue->load(), -55.0f);
    EXPECT_FLOAT_EQ (proc.instrumentValue->load(), 0.0f);
    EXPECT_FLOAT_EQ (proc.refhzValue->load(), 440.0f);

    // Unknown children survive the next save.
    const auto saved = stateOf (proc);
    const juce::String xml (juce::CharPointer_UTF8 (static_cast<const char*> (saved.getData()) + 8));
    EXPECT_TRUE (xml.contains ("alien"));
}

//==================================================================================================
TEST (Processor, IdentityAndPrograms)
{
    VelloranProcessor proc;
    EXPECT_EQ (proc.getName(), "Velloran");
    EXPECT_FALSE (proc.acceptsMidi());
    EXPECT_TRUE (proc.producesMidi());
    EXPECT_FALSE (proc.isMidiEffect());
    EXPECT_EQ (proc.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (proc.hasEditor());
    EXPECT_EQ (proc.getNumPrograms(), 1);
    // There is a single program, and its name comes back for an index beyond the range too.
    EXPECT_EQ (proc.getProgramName (3), "Standard");
    proc.setCurrentProgram (2);
    // Selecting program 2 has no effect, because program 0 is the only one.
    EXPECT_EQ (proc.getCurrentProgram(), 0);
    EXPECT_EQ (proc.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (proc.getBus (false, 0)->getName(), "Output");
    // A new processor starts in stereo on both sides, before a host has asked for a layout.
    EXPECT_EQ (proc.getTotalNumInputChannels(), 2);
    EXPECT_EQ (proc.getTotalNumOutputChannels(), 2);
}

TEST (Processor, BusLayouts)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        const char* what;
        Set in, out;
        bool accepted;
    };
    // A layout is accepted when input and output match and are mono or stereo. Matching alone is
    // not enough, as 5.1 and quad show, and neither are two supported sets that differ.
    const Case cases[] = {
        { "mono/mono", Set::mono(), Set::mono(), true },
        { "stereo/stereo", Set::stereo(), Set::stereo(), true },
        { "mono/stereo", Set::mono(), Set::stereo(), false },
        { "stereo/mono", Set::stereo(), Set::mono(), false },
        { "no output", Set::stereo(), Set::disabled(), false },
        { "5.1/5.1", Set::create5point1(), Set::create5point1(), false },
        { "quad/quad", Set::quadraphonic(), Set::quadraphonic(), false },
        { "disabled in, mono out", Set::disabled(), Set::mono(), false },
    };

    VelloranProcessor proc;
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (proc.isBusesLayoutSupported (layout), c.accepted) << c.what;
    }

    // Here the list of output buses is empty, whereas the "no output" case has a bus whose set is
    // disabled. The check has to cope with there being no first output bus.
    juce::AudioProcessor::BusesLayout noOutputBus;
    noOutputBus.inputBuses.add (Set::stereo());
    EXPECT_FALSE (proc.isBusesLayoutSupported (noOutputBus));
}

TEST (Settings, ParameterValuesDecodeToTheirTypedSettings)
{
    const VelloranProcessor proc;

    // The defaults of chord::Settings are the parameters' defaults.
    const auto defaults = proc.currentSettings();
    // The defaults exist twice, in the parameters and in the members of chord::Settings. A default
    // altered on one side alone fails in the comparisons that follow.
    const chord::Settings expected;
    EXPECT_EQ (defaults.instrument, expected.instrument);
    EXPECT_EQ (defaults.vocabulary, expected.vocabulary);
    EXPECT_EQ (defaults.speed, expected.speed);
    EXPECT_EQ (defaults.notation, expected.notation);
    EXPECT_EQ (defaults.slash, expected.slash);
    EXPECT_EQ (defaults.midiMode, expected.midiMode);
    EXPECT_EQ (defaults.tuning, expected.tuning);
    // The setting is a fraction while the parameter is in percent, so the default of 50 % decodes
    // to 0.5.
    EXPECT_FLOAT_EQ (defaults.smoothing, expected.smoothing);
    EXPECT_FLOAT_EQ (defaults.gateDb, expected.gateDb);
    EXPECT_FLOAT_EQ (defaults.referenceHz, expected.referenceHz);
    EXPECT_EQ (defaults.capo, expected.capo);

    // Each enumerator names the item the host shows at its index.
    struct Row
    {
        const char* id;
        float value;
        const char* itemText;
        // A predicate per row lets each one test a different member, or a query such as isFast,
        // through the same loop.
        std::function<bool (const chord::Settings&)> holds;
    };
    // No row uses its parameter's default, so a setting that ignored its parameter would fail. The
    // reference pitch gets a tolerance because 445.5 passes through the normalised 0 to 1 range
    // and back.
    const Row rows[] = {
        { "instrument", 1.0f, "E-Gitarre clean", [] (auto& s) { return s.instrument == chord::Instrument::cleanElectric; } },
        { "instrument", 2.0f, "E-Gitarre verzerrt", [] (auto& s) { return s.instrument == chord::Instrument::distortedElectric; } },
        { "instrument", 3.0f, "Anderes Instrument", [] (auto& s) { return s.instrument == chord::Instrument::otherInstrument; } },
        { "vocab", 0.0f, "Einfach (Dur, Moll, 5)", [] (auto& s) { return s.vocabulary == chord::Vocabulary::basic; } },
        { "vocab", 2.0f, "Erweitert (+ 9, m7b5, dim7 …)", [] (auto& s) { return s.vocabulary == chord::Vocabulary::extended; } },
        { "speed", 1.0f, "Schnell", [] (auto& s) { return s.isFast(); } },
        { "notation", 1.0f, "International (B, Bb)", [] (auto& s) { return s.notation == chord::International; } },
        { "slash", 0.0f, "Ohne Basston", [] (auto& s) { return ! s.showsSlashChords(); } },
        { "midiout", 1.0f, "Akkord", [] (auto& s) { return s.midiMode == chord::MidiMode::wholeChord; } },
        { "midiout", 2.0f, "Nur Basston", [] (auto& s) { return s.midiMode == chord::MidiMode::bassOnly; } },
        { "tuning", 1.0f, "Kammerton fest", [] (auto& s) { return ! s.tunesAutomatically(); } },
        { "smooth", 20.0f, "20 %", [] (auto& s) { return s.smoothing == 20.0f / 100.0f; } },
        { "gate", -62.0f, "-62 dB", [] (auto& s) { return s.gateDb == -62.0f; } },
        { "refhz", 445.5f, "445.5 Hz", [] (auto& s) { return std::abs (s.referenceHz - 445.5f) < 1.0e-3f; } },
        { "capo", 3.0f, "3. Bund", [] (auto& s) { return s.capo == 3; } },
    };

    for (const auto& row : rows)
    {
        // A fresh processor per row keeps the other parameters at their defaults, so rows cannot
        // influence each other.
        VelloranProcessor p;
        setValue (p, row.id, row.value);
        // Checking the text and the enumerator for the same index catches items reordered in one
        // of the two lists only.
        EXPECT_EQ (textOf (param (p, row.id)), juce::String::fromUTF8 (row.itemText)) << row.id;
        EXPECT_TRUE (row.holds (p.currentSettings())) << row.id << " = " << row.value;
    }
}
