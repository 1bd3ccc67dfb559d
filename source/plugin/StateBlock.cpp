// Reading a saved state block. The block comes from whatever a host's project file holds, so the
// XML text is read by expat, a parser made and fuzzed for hostile input, and the parameter tree
// is built from its callbacks. The framework's own XML parser is never given this text: it read
// past the end of damaged text and looped for ever on some, one fault after another.
#include "plugin/Processor.h"

#include <expat.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <type_traits>

namespace
{
constexpr juce::uint32 stateMagic = 0x21324356; // "VC2!"
constexpr int headerSize = 8;
constexpr int maxAttributes = 64;

/** An optional sign, digits with at most one decimal point, and an optional exponent of at most
    three digits: how the framework writes a number, and what it reads without a fault. */
bool isPlainNumber (const char* s)
{
    const auto isDigit = [] (char c) { return c >= '0' && c <= '9'; };

    if (*s == '+' || *s == '-')
        ++s;

    int digits = 0;
    bool point = false;

    for (; isDigit (*s) || (*s == '.' && ! point); ++s)
    {
        if (*s == '.')
            point = true;
        else
            ++digits;
    }

    if (digits == 0)
        return false;

    if (*s == 'e' || *s == 'E')
    {
        ++s;

        if (*s == '+' || *s == '-')
            ++s;

        int exponentDigits = 0;
        for (; isDigit (*s); ++s)
            ++exponentDigits;

        if (exponentDigits == 0 || exponentDigits > 3)
            return false;
    }

    return *s == 0;
}

/** Builds the tree of a state of ours from expat's callbacks: the root element and its children
    with their attributes as string properties, as the framework's own conversion from XML makes
    them. Anything else ends the reading and the block is refused. */
class TreeReader
{
public:
    explicit TreeReader (XML_Parser p) : parser (p)
    {
        XML_SetUserData (parser, this);
        XML_SetElementHandler (parser, startElement, endElement);
        XML_SetDoctypeDeclHandler (parser, startDoctype, nullptr);
    }

    /** The tree, or an invalid one when the text is not a well-formed state of ours. */
    juce::ValueTree read (const char* text, int length)
    {
        if (XML_Parse (parser, text, length, XML_TRUE) != XML_STATUS_OK || refused)
            return {};

        return root;
    }

private:
    void refuse()
    {
        refused = true;
        XML_StopParser (parser, XML_FALSE);
    }

    static juce::String fromUtf8 (const XML_Char* s) { return juce::String::fromUTF8 (s); }

    static void XMLCALL startElement (void* userData, const XML_Char* name, const XML_Char** attributes)
    {
        auto& self = *static_cast<TreeReader*> (userData);

        if (self.refused)
            return;

        // The root, named in any case, and one level of children: no version ever wrote more,
        // and a flat tree keeps the later copies and saves of it shallow whatever the text held.
        if (self.depth == 0 && ! fromUtf8 (name).equalsIgnoreCase (VelloranProcessor::stateTreeType))
            return self.refuse();

        if (self.depth >= 2)
            return self.refuse();

        // The tree and the XML it is saved as look a property up by a linear search each time
        // one is set, so thousands of attributes on one element cost seconds. Ours have two.
        if (XML_GetSpecifiedAttributeCount (self.parser) > 2 * maxAttributes)
            return self.refuse();

        // The root keeps the type the processor gave its tree, so a block written in another
        // case saves again as "VELLORAN".
        juce::ValueTree node (self.depth == 0 ? juce::Identifier (VelloranProcessor::stateTreeType)
                                              : juce::Identifier (fromUtf8 (name)));

        for (auto** a = attributes; *a != nullptr; a += 2)
        {
            const auto text = fromUtf8 (a[1]);

            // A parameter limits any number to its range, but the framework reads "nan" as no
            // number at all (it reached the analysis as such) and overflows an int on a long
            // exponent. Every version wrote plain numbers.
            if (self.depth == 1 && std::strcmp (a[0], "value") == 0 && ! isPlainNumber (a[1]))
                return self.refuse();

            node.setProperty (juce::Identifier (fromUtf8 (a[0])), text, nullptr);
        }

        if (self.depth == 0)
            self.root = node;
        else
            self.root.appendChild (node, nullptr);

        ++self.depth;
    }

    static void XMLCALL endElement (void* userData, const XML_Char*)
    {
        auto& self = *static_cast<TreeReader*> (userData);

        if (! self.refused)
            --self.depth;
    }

    // No state of ours has a document type; its entity declarations are the usual way to make a
    // small text expand into a huge one.
    static void XMLCALL startDoctype (void* userData, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        static_cast<TreeReader*> (userData)->refuse();
    }

    XML_Parser parser;
    juce::ValueTree root;
    int depth = 0;
    bool refused = false;
};

struct ParserDeleter
{
    void operator() (XML_Parser p) const { XML_ParserFree (p); }
};
} // namespace

juce::ValueTree VelloranProcessor::readStateBlock (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= headerSize || juce::ByteOrder::littleEndianInt (data) != stateMagic)
        return {};

    const auto declaredLength = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    if (declaredLength <= 0)
        return {};

    // The text is a C string within the declared length: the block's own terminating zero byte,
    // or an earlier one, ends it.
    const auto* text = static_cast<const char*> (data) + headerSize;
    const auto* end = text + std::min (declaredLength, sizeInBytes - headerSize);
    const auto length = (int) (std::find (text, end, '\0') - text);

    // UTF-8 whatever the declaration names: that is what every version wrote.
    const std::unique_ptr<std::remove_pointer_t<XML_Parser>, ParserDeleter> parser (XML_ParserCreate ("UTF-8"));

    if (parser == nullptr)
        return {};

    return TreeReader (parser.get()).read (text, length);
}
