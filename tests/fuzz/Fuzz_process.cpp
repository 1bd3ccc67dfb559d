// Arbitrary sample values (any bit pattern: NaN, infinities, denormals), host block sizes, rates
// and parameter changes between blocks. Audio must pass through untouched and every published
// value must stay finite and in range.
#include "FuzzSupport.h"

#include <cstring>

namespace
{
struct Reader
{
    const uint8_t* data;
    size_t size;
    size_t pos = 0;

    bool empty() const { return pos >= size; }
    uint8_t byte() { return pos < size ? data[pos++] : 0; }
    float sample()
    {
        uint32_t bits = 0;
        for (int i = 0; i < 4; ++i)
            bits |= (uint32_t) byte() << (8 * i);
        float f;
        std::memcpy (&f, &bits, 4);
        return f;
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const double rates[] = { 16000, 22050, 32000, 44100, 48000, 88200, 96000, 192000 };
    static const int blockSizes[] = { 1, 7, 64, 256, 512, 1024, 4096 };

    auto& proc = fuzz::processor();
    Reader in { data, size };

    const auto rate = rates[in.byte() % 8];
    const auto prepared = blockSizes[in.byte() % 7];
    const int channels = 1 + (in.byte() & 1);
    proc.setPlayConfigDetails (channels, channels, rate, prepared);
    proc.prepareToPlay (rate, prepared);

    juce::AudioBuffer<float> buffer (channels, 2 * prepared + 1);
    juce::AudioBuffer<float> original (channels, 2 * prepared + 1);
    juce::MidiBuffer midi;
    midi.ensureSize (8192);

    // A budget of input time per run keeps every run short enough for the fuzzer to explore.
    auto budget = (int64_t) (1.5 * rate);

    for (int round = 0; round < 64 && ! in.empty() && budget > 0; ++round)
    {
        const auto op = in.byte();
        if (op < 40)
        {
            auto* p = proc.parameters.getParameter (params::kAllIds[op % params::kNumParameters]);
            p->setValueNotifyingHost ((float) in.byte() / 255.0f);
            continue;
        }

        // Blocks up to twice the prepared size: longer ones must be skipped, not overrun.
        const int n = 1 + (int) ((in.byte() | (in.byte() << 8)) % (size_t) (2 * prepared));
        const bool repeatSample = (op & 1) != 0; // long stretches of one value (DC, silence)
        float held = in.sample();
        buffer.setSize (channels, n, false, false, true);
        original.setSize (channels, n, false, false, true);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i)
                original.setSample (c, i, repeatSample ? held : in.sample());
        buffer.makeCopyOf (original, true);

        // Many blocks of the same content let the analysis run frames on it.
        const int repeats = 1 + (op % 8) * 8;
        for (int r = 0; r < repeats && budget > 0; ++r, budget -= n)
        {
            buffer.makeCopyOf (original, true);
            midi.clear();
            proc.processBlock (buffer, midi);
        }

        for (int c = 0; c < channels; ++c)
            fuzz::check (std::memcmp (buffer.getReadPointer (c), original.getReadPointer (c),
                                      sizeof (float) * (size_t) n)
                             == 0,
                         "audio passes through");

        for (const auto meta : midi)
        {
            const auto m = meta.getMessage();
            fuzz::check (m.getChannel() == 1 && (m.isNoteOn() || m.isNoteOff()), "MIDI is notes on channel 1");
            fuzz::check (meta.samplePosition >= 0 && meta.samplePosition < n, "MIDI inside the block");
        }

        fuzz::checkSnapshot (proc.getSnapshot());
    }

    const auto segments = proc.getSegments();
    fuzz::check (segments.size() <= 256, "history bounded");
    for (size_t i = 1; i < segments.size(); ++i)
        fuzz::check (segments[i - 1].start <= segments[i].start, "history in time order");
    return 0;
}
