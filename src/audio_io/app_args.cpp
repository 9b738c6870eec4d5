// Parsing the window program's command line.
#include "audio_io/app_args.h"

#include <charconv>

namespace tessaphon::audio_io {
namespace {

// Turns the window program's arguments into a set of optional choices, or into the text of the
// first error, and lays those choices over the remembered device settings. The parser makes one
// pass from left to right, so a repeated option keeps its last value. An unset optional means the
// option was not given, while the word "default" is stored as a real value, 0 or an empty string
// for counts and devices. The final merge relies on that difference to tell keeping a remembered
// setting from forgetting it.
std::string quoted(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 2);
    out += '"';
    out += s;
    out += '"';
    return out;
}

// A whole decimal number in [lo, hi], or "default" (given back as 0).
std::optional<unsigned> parse_count(std::string_view s, unsigned lo, unsigned hi) {
    // Answered before the range test, since 0 lies below the lowest count accepted. The caller
    // sees a present 0, distinct from the nullopt that means bad input.
    if (s == "default") return 0u;
    unsigned v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    // from_chars stops at the first character it can't use, so "512x" parses as 512 and only the
    // end pointer test rejects it. Signs, leading spaces and overflow come back as an error code.
    if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size() || v < lo || v > hi) return std::nullopt;
    return v;
}

}  // namespace

std::string_view app_usage() noexcept {
    // Ranges and option names are spelled out by hand here and again in the parser's error texts,
    // so a changed limit or a new option has to be updated in each place.
    return R"(Usage: tessaphon [--audio-api API] [--device DEVICE] [--input-device DEVICE] [--buffer FRAMES] [--rate HZ]
  or:  tessaphon --list-devices [--audio-api API]
  or:  tessaphon --help | --version
Tessaphon is a synthesizer for learning and playing FM and AM sound. It opens one
window and plays through the default audio output (JACK when a JACK server runs,
else PulseAudio, else ALSA) unless told otherwise below. MIDI input ports are
connected automatically, and the program offers its own input port "vorel-in".

Play from the computer keyboard (the row A S D F G H J K L ; ' from C3, with
W E T Y U O P as the black keys, Z and X for the octave), from the on-screen
keys or from MIDI.

Audio:
  --list-devices           list the sound systems built in and their output and input
                           devices with their indices, then exit
  --audio-api API          jack, pulse, alsa or default. The default takes JACK when a JACK
                           server runs, else PulseAudio, else ALSA
  --device DEVICE          output device: its index or its name (or a unique part of it)
                           as --list-devices shows them (default: the system's default output)
  --input-device DEVICE    microphone device for the ring modulator, in the same form
                           (default: the system's default input)
  --buffer FRAMES          period size to ask for, 16 to 8192 frames (default 512;
                           JACK always uses the server's own period)
  --rate HZ                sample rate (default 48000 when the device offers it, else the
                           device's own rate)

Each audio option given is remembered in the settings file for the next start once the
sound starts with it; give the value "default" to forget a remembered choice. When the
chosen device cannot be opened the program stops with "audio device: " and what it
tried; there is no silent fallback.

Other:
  -h, --help               show this text and exit
  -V, --version            show the version and exit

Files:
  $XDG_CONFIG_HOME/tessaphon/settings.json   theme, XY axes, MIDI bindings, audio device
  $XDG_DATA_HOME/vorel/patches.json          your patch library
  ~/Music/vorel/                             recordings and loop bounces

Offline rendering and patch codes: tessaphon-render --help
)";
}

std::variant<AppArgs, std::string> parse_app_args(std::span<const std::string_view> args) {
    AppArgs out;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view opt = args[i];
        std::optional<std::string_view> inline_value;
        // Only long options are split at "=", so "-h=1" stays whole and ends as an unknown option.
        if (opt.starts_with("--")) {
            if (const auto eq = opt.find('='); eq != std::string_view::npos) {
                // The value is cut out before opt is shortened, because both come from the same
                // view. The first "=" divides them: "--device=a=b" gives the value "a=b".
                inline_value = opt.substr(eq + 1);
                opt = opt.substr(0, eq);
            }
        }
        // Captures by reference after the split, so for "--help=yes" the message names just
        // "--help".
        const auto flag = [&](bool& field) -> std::optional<std::string> {
            if (inline_value) return "option " + quoted(opt) + " takes no value";
            field = true;
            return std::nullopt;
        };
        std::optional<std::string> err;
        if (opt == "-h" || opt == "--help") err = flag(out.help);
        else if (opt == "-V" || opt == "--version") err = flag(out.version);
        else if (opt == "--list-devices") err = flag(out.list_devices);
        else if (opt == "--audio-api" || opt == "--device" || opt == "--input-device" || opt == "--buffer" ||
                 opt == "--rate") {
            std::string_view value;
            // An attached value wins even when empty. Otherwise the next argument is consumed
            // whatever it looks like, and ++i keeps the loop from reading it again: "--buffer -h"
            // fails as a bad count instead of asking for help.
            if (inline_value) value = *inline_value;
            else if (i + 1 < args.size()) value = args[++i];
            else return "option " + quoted(opt) + " needs a value; see --help";
            if (opt == "--audio-api") {
                out.api = parse_backend(value);
                if (!out.api) return "unknown audio API " + quoted(value) + " (jack, pulse, alsa or default)";
            } else if (opt == "--device" || opt == "--input-device") {
                // An empty string is how "default" is stored below, so without this test
                // "--device=" would quietly clear the remembered device.
                if (value.empty()) return "option " + quoted(opt) + " needs a device index or name";
                (opt == "--device" ? out.device : out.input_device) = value == "default" ? "" : std::string(value);
            } else if (opt == "--buffer") {
                out.buffer_frames = parse_count(value, kMinBufferFrames, kMaxBufferFrames);
                // Tests for presence, not for a nonzero number, so the 0 from "default" passes.
                // The same holds for the rate.
                if (!out.buffer_frames) return "--buffer takes a whole number of frames from 16 to 8192, or default";
            } else {
                out.rate = parse_count(value, kMinRate, kMaxRate);
                if (!out.rate) return "--rate takes a whole number of hertz from 8000 to 384000, or default";
            }
        } else if (opt.starts_with("-")) {
            // A lone "-" or "--" ends here as well. For "--foo=1" the text names "--foo", as the
            // value is already cut off.
            return "unknown option " + quoted(opt) + "; see --help";
        } else {
            return "unexpected argument " + quoted(opt) + "; see --help";
        }
        if (err) return *err;
    }
    return out;
}

DeviceChoice apply_args(DeviceChoice remembered, const AppArgs& args) {
    // Each test asks whether the option was given, not what it holds. With a remembered rate of
    // 44100, "--rate default" overwrites it with 0, while leaving the option out keeps 44100.
    if (args.api) remembered.api = *args.api;
    if (args.device) remembered.device = *args.device;
    if (args.input_device) remembered.input_device = *args.input_device;
    if (args.buffer_frames) remembered.buffer_frames = *args.buffer_frames;
    if (args.rate) remembered.rate = *args.rate;
    return remembered;
}

}  // namespace tessaphon::audio_io
