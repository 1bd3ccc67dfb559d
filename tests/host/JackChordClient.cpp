// A JACK client that plays a strummed C major and then A minor into a running plug-in host,
// records what comes back (audio and MIDI) and checks it:
//   - the audio returns sample for sample (after the graph's own delay, found by search);
//   - the MIDI notes settle to 36 60 64 67 for C major and 45 69 72 76 for A minor.
// It also reports how many other note sets sounded on the way (a wrong chord flashing at a strum).
//
//   velloran-jack-chord-client <host client name>
//
// Written against libjack only, so the host under test is the only LV2 code involved.

#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr double kStrumAt[] = { 0.5, 4.0 };          // seconds
constexpr double kChordLength = 3.5;                 // seconds each chord is held
constexpr double kSettleAfter = 2.5;                 // the settled set is read this long after a strum
constexpr double kTotal = 8.5;                       // seconds played (silence at the end)
const char* const kGrips[] = { "x32010", "x02210" }; // C major, A minor (low E string first)
const std::set<int> kExpected[] = { { 36, 60, 64, 67 }, { 45, 69, 72, 76 } };
const char* const kChordNames[] = { "C major", "A minor" };

struct MidiEvent
{
    long frame;
    unsigned char bytes[3];
};

struct Client
{
    jack_client_t* client = nullptr;
    jack_port_t* audioOut[2] {};
    jack_port_t* audioIn[2] {};
    jack_port_t* midiIn = nullptr;

    std::vector<float> input;       // mono signal, sent to both channels (right at -0.5 gain)
    std::vector<float> recorded[2]; // what came back, per channel
    std::vector<MidiEvent> midi;    // reserved up front; the process callback never allocates
    std::atomic<bool> started { false };
    std::atomic<long> position { 0 };
    std::atomic<int> midiCount { 0 };
    std::atomic<int> xruns { 0 };
    long recordLength = 0;
};

/** Plucked strings: harmonics with a decay, the strings of a grip 12 ms apart, low to high. */
std::vector<float> makeInput (double rate)
{
    const int openStrings[6] = { 40, 45, 50, 55, 59, 64 };
    std::vector<float> out ((size_t) (kTotal * rate), 0.0f);

    for (int c = 0; c < 2; ++c)
        for (int s = 0; s < 6; ++s)
        {
            if (kGrips[c][s] == 'x')
                continue;
            const auto note = openStrings[s] + (kGrips[c][s] - '0');
            const auto f0 = 440.0 * std::pow (2.0, (note - 69) / 12.0);
            const auto onset = (size_t) ((kStrumAt[c] + s * 0.012) * rate);
            const auto stop = (size_t) ((kStrumAt[c] + kChordLength - 0.05) * rate);
            for (size_t i = onset; i < stop && i < out.size(); ++i)
            {
                const auto t = (double) (i - onset) / rate;
                double v = 0.0;
                for (int h = 1; h <= 8; ++h)
                    v += std::sin (2.0 * kPi * h * f0 * t) / (h * h);
                const auto release = std::min (1.0, (double) (stop - i) / (0.02 * rate));
                out[i] += (float) (0.08 * v * std::exp (-t / 1.5) * release);
            }
        }
    return out;
}

int process (jack_nframes_t frames, void* arg)
{
    auto& c = *static_cast<Client*> (arg);

    // Silence until every connection is made, so the signal starts at a known frame.
    if (! c.started.load())
    {
        for (auto* port : c.audioOut)
            std::memset (jack_port_get_buffer (port, frames), 0, sizeof (float) * frames);
        return 0;
    }

    const long start = c.position.load();

    for (int ch = 0; ch < 2; ++ch)
    {
        auto* out = static_cast<float*> (jack_port_get_buffer (c.audioOut[ch], frames));
        const auto* in = static_cast<const float*> (jack_port_get_buffer (c.audioIn[ch], frames));
        for (jack_nframes_t i = 0; i < frames; ++i)
        {
            const long t = start + (long) i;
            const float v = t < (long) c.input.size() ? c.input[(size_t) t] : 0.0f;
            out[i] = ch == 0 ? v : -0.5f * v;
            if (t < c.recordLength)
                c.recorded[ch][(size_t) t] = in[i];
        }
    }

    void* midiBuffer = jack_port_get_buffer (c.midiIn, frames);
    const auto count = jack_midi_get_event_count (midiBuffer);
    for (uint32_t e = 0; e < count; ++e)
    {
        jack_midi_event_t event;
        if (jack_midi_event_get (&event, midiBuffer, e) != 0 || event.size != 3)
            continue;
        const int n = c.midiCount.load();
        if (n >= (int) c.midi.size())
            break;
        c.midi[(size_t) n].frame = start + (long) event.time;
        std::memcpy (c.midi[(size_t) n].bytes, event.buffer, 3);
        c.midiCount = n + 1;
    }

    c.position = start + (long) frames;
    return 0;
}

std::string describe (const std::set<int>& notes)
{
    std::string s;
    for (auto n : notes)
        s += (s.empty() ? "" : " ") + std::to_string (n);
    return s.empty() ? "(none)" : s;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <host client name>\n", argv[0]);
        return 2;
    }
    const std::string host = argv[1];

    Client c;
    jack_status_t status {};
    c.client = jack_client_open ("velloran-chord-client", JackNoStartServer, &status);
    if (c.client == nullptr)
    {
        std::fprintf (stderr, "cannot open a JACK client (status 0x%x)\n", (unsigned) status);
        return 1;
    }

    const double rate = jack_get_sample_rate (c.client);
    c.input = makeInput (rate);
    c.recordLength = (long) c.input.size() + 8192;
    for (auto& r : c.recorded)
        r.assign ((size_t) c.recordLength, 0.0f);
    c.midi.resize (4096);

    const char* names[] = { "1", "2" };
    for (int ch = 0; ch < 2; ++ch)
    {
        c.audioOut[ch] = jack_port_register (c.client, (std::string ("to_plugin_") + names[ch]).c_str(),
                                             JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        c.audioIn[ch] = jack_port_register (c.client, (std::string ("from_plugin_") + names[ch]).c_str(),
                                            JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    }
    c.midiIn = jack_port_register (c.client, "midi_from_plugin", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    jack_set_process_callback (c.client, process, &c);
    jack_set_xrun_callback (
        c.client, [] (void* arg) { ++static_cast<Client*> (arg)->xruns; return 0; }, &c);

    if (jack_activate (c.client) != 0)
    {
        std::fprintf (stderr, "cannot activate the JACK client\n");
        return 1;
    }

    const std::string self = jack_get_client_name (c.client);
    bool connected = true;
    for (int ch = 0; ch < 2; ++ch)
    {
        connected &= jack_connect (c.client, (self + ":to_plugin_" + names[ch]).c_str(),
                                   (host + ":audio_in_" + names[ch]).c_str())
                     == 0;
        connected &= jack_connect (c.client, (host + ":audio_out_" + names[ch]).c_str(),
                                   (self + ":from_plugin_" + names[ch]).c_str())
                     == 0;
    }
    connected &= jack_connect (c.client, (host + ":out").c_str(), (self + ":midi_from_plugin").c_str()) == 0;
    if (! connected)
    {
        std::fprintf (stderr, "cannot connect to the ports of JACK client '%s'\n", host.c_str());
        return 1;
    }

    c.started = true;

    // The dummy driver runs in real time; the whole run is bounded by the caller's timeout.
    while (c.position.load() < c.recordLength)
        std::this_thread::sleep_for (std::chrono::milliseconds (20));

    jack_deactivate (c.client);
    jack_client_close (c.client);

    int failures = 0;

    // Audio: the graph's delay is where the first sound comes back; from there every sample
    // must be the one sent.
    const long n = (long) c.input.size();
    long first = 0;
    while (first < n && c.input[(size_t) first] == 0.0f)
        ++first;
    long lag = 0;
    while (lag < c.recordLength - first && c.recorded[0][(size_t) (first + lag)] != c.input[(size_t) first])
        ++lag;
    long differing = 0;
    long firstDifference = -1;
    for (long t = 0; t < n; ++t)
    {
        const auto at = (size_t) (t + lag);
        const bool same = at < c.recorded[0].size() && c.recorded[0][at] == c.input[(size_t) t]
                          && c.recorded[1][at] == -0.5f * c.input[(size_t) t];
        if (! same && firstDifference < 0)
            firstDifference = t;
        differing += same ? 0 : 1;
    }
    if (differing == 0)
        std::printf ("audio: unchanged, %ld samples per channel, delay %ld samples\n", n, lag);
    else
    {
        std::printf ("audio: FAILED, %ld of %ld samples differ at delay %ld, the first at sample %ld "
                     "(JACK reported %d xruns)\n",
                     differing, n, lag, firstDifference, c.xruns.load());
        ++failures;
    }

    // MIDI: the sounding note set over time, in input time.
    const int events = c.midiCount.load();
    std::printf ("midi: %d events\n", events);
    for (int chord = 0; chord < 2; ++chord)
    {
        const long strum = (long) (kStrumAt[chord] * rate);
        const long settle = strum + (long) (kSettleAfter * rate);
        std::set<int> sounding;
        std::set<int> settled;
        std::set<std::set<int>> wrong;
        bool reachedSettle = false;

        for (int e = 0; e <= events; ++e)
        {
            const long t = e < events ? c.midi[(size_t) e].frame - lag : 1L << 40;
            if (! reachedSettle && t > settle)
            {
                settled = sounding;
                reachedSettle = true;
            }
            if (e == events)
                break;

            const auto* b = c.midi[(size_t) e].bytes;
            const int type = b[0] & 0xf0;
            if (type == 0x90 && b[2] > 0)
                sounding.insert (b[1]);
            else if (type == 0x80 || type == 0x90)
                sounding.erase (b[1]);

            // A set that sounded between the strum and the settling time (once all events of
            // its frame are in) that is neither this chord nor the previous one.
            const bool frameComplete = e + 1 == events || c.midi[(size_t) e + 1].frame != c.midi[(size_t) e].frame;
            if (frameComplete && t >= strum && t <= settle && ! sounding.empty()
                && sounding != kExpected[chord] && (chord == 0 || sounding != kExpected[chord - 1]))
                wrong.insert (sounding);
        }

        const bool ok = settled == kExpected[chord];
        failures += ok ? 0 : 1;
        std::printf ("%s: settled notes %s (expected %s)%s; wrong note sets on the way: %zu",
                     kChordNames[chord], describe (settled).c_str(), describe (kExpected[chord]).c_str(),
                     ok ? "" : " FAILED", wrong.size());
        for (auto& s : wrong)
            std::printf (" [%s]", describe (s).c_str());
        std::printf ("\n");
    }

    std::printf (failures == 0 ? "real-host check passed\n" : "real-host check FAILED\n");
    return failures == 0 ? 0 : 1;
}
