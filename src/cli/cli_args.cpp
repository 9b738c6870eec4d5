// Argument parsing for tessaphon-render.
#include "cli/cli_args.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

#include "cli/events.h"
#include "state/json_text.h"

namespace tessaphon::cli {

namespace {

// The whole text must be one finite number: "1.5s" fails because from_chars stops before the end,
// and "inf" parses but is refused by isfinite. from_chars also takes no leading space or plus
// sign, and ignores the locale.
std::optional<double> parse_double(std::string_view s) noexcept {
    if (s.empty()) return std::nullopt;
    double v = 0.0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}


}  // namespace

// Walks the text one UTF-8 character at a time and copies it, except for what could break the line
// or be mistaken for the closing quote.
std::string quoted(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        // A length of 0 is handled as a byte that starts no valid character. Such a byte is
        // escaped alone and the scan resumes at the next one, so one bad byte does not swallow the
        // good text after it.
        const std::size_t n = json_text::utf8_char_len(text, i);
        if (n == 0 || b < 0x20 || b == 0x7f) {
            // Not text a terminal should interpret: show the byte.
            const char* named = b == '\n' ? "\\n" : b == '\r' ? "\\r" : b == '\t' ? "\\t" : nullptr;
            if (named != nullptr) {
                out += named;
            } else {
                // The high half of the byte comes first: 0x1b gives 1 and then b, written \x1b.
                out += "\\x";
                out += kHex[b >> 4];
                out += kHex[b & 15];
            }
            i += 1;
            continue;
        }
        const std::string_view ch = text.substr(i, n);
        // C1 controls (U+0080..U+009F) and the Unicode line and paragraph separators.
        const bool c1 = n == 2 && b == 0xc2 && static_cast<unsigned char>(ch[1]) < 0xa0;
        const bool separator = ch == "\u2028" || ch == "\u2029";
        if (c1 || separator) {
            // After a lead byte of 0xc2 the second byte equals the code point, so the bytes c2 85
            // are U+0085 without further decoding. The two separators are three bytes long and are
            // named directly.
            const unsigned cp = c1 ? static_cast<unsigned char>(ch[1]) : ch == "\u2028" ? 0x2028u : 0x2029u;
            out += "\\u";
            // Shifts of 12, 8, 4 and 0 write exactly four hex digits, enough because the largest
            // value here is 0x2029.
            for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(cp >> shift) & 15];
        } else if (ch == "\"" || ch == "\\") {
            // Escaping the backslash too keeps a typed backslash followed by n distinct from a
            // real line break, which is shown as \n.
            out += '\\';
            out += ch;
        } else {
            out += ch;
        }
        i += n;
    }
    out += '"';
    return out;
}

// The limits quoted in this text are enforced elsewhere, such as 3600 seconds and 8000..384000 Hz
// in parse_args and 24 hours through kMaxTimeS. Change them together.
std::string_view usage() noexcept {
    // One line per form: the manual page's synopsis is read from these lines.
    return R"(Usage: tessaphon-render render [--preset NAME | --code CODE | --patch FILE.json] [--set key=value]... [--notes NOTE@START+LEN[@VEL],...] [--at T:EVENT]... [--arp] [--seq] [--bpm N] [--seconds S] [--rate HZ] [--pcm16] -o OUT.wav
  or:  tessaphon-render code [--preset NAME | --code CODE | --patch FILE.json] [--set key=value]... [--name N]
  or:  tessaphon-render describe [--preset NAME | --code CODE | --patch FILE.json] [--set key=value]...
  or:  tessaphon-render presets
  or:  tessaphon-render --help | --version
Renders Tessaphon patches offline and works with patch codes.

Patch source (at most one; the default patch when none is given):
  --preset NAME     a factory preset by its exact name (see "presets")
  --code CODE       a patch code as copied from the window
  --patch FILE      a JSON object of parameter keys and values (or {"params": {...}})
  --set key=value   change one parameter after loading (repeatable; values are clamped
                    to the parameter's range like the on-screen controls do)

render:
  --tuning FILE.scl a Scala scale for every note (default: 12-tone equal temperament)
  --kbm FILE.kbm    its keyboard mapping (default: key 60 on the first degree at 261.63 Hz)
  --mpe             allow per-note expression events (bend/pressure/slide NOTE V)
  --notes LIST      notes as NOTE@START+LEN[@VEL], comma separated. NOTE is a MIDI number
                    or a name like C4 (= 60), F#3, Bb2; START and LEN in seconds; VEL 0..1
                    (default 1). Each note is a key press and release at exact samples.
                    Times and lengths go up to 24 hours.
  --at T:EVENT      a performance event at T seconds, at its exact sample (repeatable;
                    events at the same time as a note come before it). EVENT is one of:
                      set key=value     change a parameter (checked like --set)
                      hold on|off       sustain on|off       arp on|off      seq on|off
                      sostenuto on|off  (the keys down when it goes on stay held)
                      mute on|off       freeze on|off        panic
                      bend V            pitch bend, -1..1 (full range: +-2 semitones)
                      wheel V           modulation wheel, 0..1
                      bend NOTE S       (--mpe) bend one note by S semitones, -96..96
                      pressure NOTE V   (--mpe) one note's pressure, 0..1
                      slide NOTE V      (--mpe) one note's slide, 0..1 (0.5 at rest)
                    e.g. --at 1.5:panic --at '0.5:set cutoff=800' --at 2:bend -0.5
  --arp, --seq      switch the arpeggiator or the step sequencer on at time 0
  --bpm N           tempo (the patch's arpBpm)
  --seconds S       length of the output, at most 3600 (default: the last note's end or
                    the last event + 2 s; 4 s without either)
  --rate HZ         sample rate, 8000..384000 (default 48000). The output must fit in a
                    WAV file (4 GiB): at most about 3.1 hours of float or 6.2 of --pcm16
                    stereo at 48000 Hz
  --pcm16           write 16-bit integer samples instead of 32-bit float
  -o, --out FILE    output WAV file (required). It is written beside its final name and
                    moved into place only when complete: a failed render leaves an
                    existing file as it was

code:
  prints the patch code of the loaded patch; --name sets the name it carries
  (default: the preset's name).

describe:
  prints the plain-language account of the loaded patch, one sentence per line.

presets:
  prints the factory preset names, one per line.

Errors print one line on standard error and exit with status 1 (2 for bad arguments).
)";
}

// The first character decides the form: a digit means a plain MIDI number, a letter A to G a note
// name. Anything else, including a minus sign, gives nullopt.
std::optional<int> parse_note_name(std::string_view s) noexcept {
    if (s.empty()) return std::nullopt;
    // The cast matters because isdigit is undefined for negative char values, which bytes above
    // 0x7f can be.
    if (std::isdigit(static_cast<unsigned char>(s[0]))) {
        int v = 0;
        const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
        // Trailing characters are refused, so "60x" is not read as 60.
        if (r.ec != std::errc() || r.ptr != s.data() + s.size() || v < 0 || v > 127) return std::nullopt;
        return v;
    }
    // Semitones above C, indexed from the letter A. Octave numbers change at C, so A and B hold
    // the largest values.
    static constexpr int kSemis[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
    if (letter < 'A' || letter > 'G') return std::nullopt;
    int semi = kSemis[letter - 'A'];
    std::size_t i = 1;
    // The letter is already consumed, so a 'b' here can only mean flat: "Bb2" gives 11 - 1 = 10,
    // then 3 x 12 + 10 = 46, while "b2" is plain B at 47.
    if (i < s.size() && (s[i] == '#' || s[i] == 'b')) {
        semi += s[i] == '#' ? 1 : -1;
        ++i;
    }
    int octave = 0;
    const std::string_view rest = s.substr(i);
    const auto r = std::from_chars(rest.data(), rest.data() + rest.size(), octave);
    // The octave is required and must use up the rest of the name, so "C" and "C4x" both fail.
    if (rest.empty() || r.ec != std::errc() || r.ptr != rest.data() + rest.size()) return std::nullopt;
    // Bounding the octave first also keeps the multiplication below from overflowing on a huge
    // typed number.
    if (octave < -1 || octave > 9) return std::nullopt;  // MIDI 0..127 spans C-1..G9
    // An accidental may cross the octave: Cb4 is 5 x 12 - 1 = 59, the same key as B3.
    const int note = (octave + 1) * 12 + semi;
    // The octave check alone is not enough: G#9 would be 128 and Cb-1 would be -1.
    if (note < 0 || note > 127) return std::nullopt;
    return note;
}

// Parses item by item and gives up at the first bad one, returning its text in the error and none
// of the notes read before it.
std::variant<std::vector<NoteSpec>, std::string> parse_notes(std::string_view text) {
    std::vector<NoteSpec> notes;
    std::size_t begin = 0;
    // The <= lets an empty item at the very end be seen, so an empty list or a trailing comma is
    // reported as a bad note.
    while (begin <= text.size()) {
        // With no further comma, find returns npos and min turns it into the end of the text,
        // which also marks the last item for the break below.
        const std::size_t comma = std::min(text.find(',', begin), text.size());
        const std::string_view item = text.substr(begin, comma - begin);
        begin = comma + 1;
        const std::string bad = "bad note " + quoted(item) +
                                " (expected NOTE@START+LEN[@VEL]: MIDI 0..127 or C-1..G9, times 0..86400 s, VEL 0..1)";
        const std::size_t at = item.find('@');
        const std::size_t plus = item.find('+', at == std::string_view::npos ? 0 : at);
        if (at == std::string_view::npos || plus == std::string_view::npos) return bad;
        const std::size_t at2 = item.find('@', plus);
        NoteSpec n;
        const auto note = parse_note_name(item.substr(0, at));
        const auto start = parse_double(item.substr(at + 1, plus - at - 1));
        const auto len = parse_double(item.substr(plus + 1, (at2 == std::string_view::npos ? item.size() : at2) - plus - 1));
        // A start of 0 is fine but a length of 0 is not. The optionals are tested first, so the
        // dereferences after them are reached only with values present.
        if (!note || !start || !len || *start < 0.0 || *start > kMaxTimeS || *len <= 0.0 || *len > kMaxTimeS) return bad;
        n.note = *note;
        n.start_s = *start;
        n.length_s = *len;
        // Without a second '@' the velocity keeps the NoteSpec default of 1. A bare '@' with
        // nothing after it is an error, since parse_double refuses empty text.
        if (at2 != std::string_view::npos) {
            const auto vel = parse_double(item.substr(at2 + 1));
            if (!vel || *vel < 0.0 || *vel > 1.0) return bad;
            n.velocity = static_cast<float>(*vel);
        }
        notes.push_back(n);
        if (comma == text.size()) break;
    }
    return notes;
}

// Reads the command, then the options from left to right, and checks rules that join several
// options last. The first error found is returned, so the order of the checks decides which
// message the user sees.
std::variant<Options, std::string> parse_args(std::span<const std::string_view> args) {
    Options o;
    if (args.empty()) return std::string("missing command (render, code, describe or presets); see --help");
    const std::string_view cmd = args[0];
    // Help and version return at once, and whatever follows them is not checked.
    if (cmd == "--help" || cmd == "-h" || cmd == "help") {
        o.command = Command::Help;
        return o;
    }
    if (cmd == "--version") {
        o.command = Command::Version;
        return o;
    }
    if (cmd == "render") o.command = Command::Render;
    else if (cmd == "code") o.command = Command::Code;
    else if (cmd == "describe") o.command = Command::Describe;
    else if (cmd == "presets") o.command = Command::Presets;
    else return "unknown command " + quoted(cmd) + "; see --help";

    // Returns an error text, or nullopt when the source was accepted. A second source is refused
    // even if it repeats the same option; this relies on Default meaning that none has been given
    // yet.
    auto source = [&o](Source s, std::string_view v) -> std::optional<std::string> {
        if (o.source != Source::Default) return std::string("only one of --preset, --code and --patch may be given");
        o.source = s;
        o.source_value = std::string(v);
        return std::nullopt;
    };
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string_view a = args[i];
        // Help wins over options still to come, though not over an error in an earlier one.
        // Standing where a value is expected, as in "--name --help", it is taken as that value.
        if (a == "--help" || a == "-h") {
            o.command = Command::Help;
            return o;
        }
        // These options take no value. A new one must be added here and to the assignment below,
        // whose last branch is --pcm16; otherwise it would consume the next argument or set the
        // wrong field.
        const bool is_flag = a == "--arp" || a == "--seq" || a == "--pcm16" || a == "--mpe";
        const bool render_only = a == "--notes" || a == "--at" || a == "--arp" || a == "--seq" || a == "--bpm" || a == "--seconds" ||
                                 a == "--rate" || a == "--pcm16" || a == "-o" || a == "--out" || a == "--mpe" ||
                                 a == "--tuning" || a == "--kbm";
        const bool known = is_flag || render_only || a == "--preset" || a == "--code" || a == "--patch" ||
                           a == "--set" || a == "--name";
        // Unknown options are sorted out before misplaced ones, so a typing error is not reported
        // as an option that does not apply to the command.
        if (!known) return "unknown option " + quoted(a) + " for " + std::string(cmd) + "; see --help";
        if (o.command == Command::Presets || (o.command == Command::Code && render_only) ||
            (o.command == Command::Describe && (render_only || a == "--name")) ||
            (o.command == Command::Render && a == "--name"))
            return "option " + quoted(a) + " does not apply to " + std::string(cmd) + "; see --help";
        // The chain of conditions selects the member itself, and the assignment after it sets that
        // one to true.
        if (is_flag) {
            (a == "--arp" ? o.arp : a == "--seq" ? o.seq : a == "--mpe" ? o.mpe : o.pcm16) = true;
            continue;
        }
        if (i + 1 >= args.size()) return "option " + quoted(a) + " needs a value";
        // Advancing i here makes the loop step over the value. The value is taken as it stands,
        // even if it begins with a dash.
        const std::string_view v = args[++i];
        if (a == "--preset") {
            if (auto e = source(Source::Preset, v)) return *e;
        } else if (a == "--code") {
            if (auto e = source(Source::Code, v)) return *e;
        } else if (a == "--patch") {
            if (auto e = source(Source::PatchFile, v)) return *e;
        } else if (a == "--set") {
            // The split is at the first '=', so the value may be empty or contain more of them:
            // "a=b=c" gives key "a" and value "b=c". An empty key is refused.
            const std::size_t eq = v.find('=');
            if (eq == std::string_view::npos || eq == 0) return "bad --set " + quoted(v) + " (expected key=value)";
            o.sets.emplace_back(std::string(v.substr(0, eq)), std::string(v.substr(eq + 1)));
        } else if (a == "--name") {
            o.name = std::string(v);
        } else if (a == "--notes") {
            auto r = parse_notes(v);
            if (auto* err = std::get_if<std::string>(&r)) return *err;
            auto& list = std::get<std::vector<NoteSpec>>(r);
            // Repeated --notes options add to the list, whereas a repeated --name, --out or
            // numeric option replaces the earlier value.
            o.notes.insert(o.notes.end(), list.begin(), list.end());
        } else if (a == "--at") {
            // Events are parsed before it is known whether --mpe was given, so the per-note kinds
            // are accepted here and checked after the loop.
            auto r = parse_event(v);
            if (auto* err = std::get_if<std::string>(&r)) return *err;
            o.events.push_back(std::move(std::get<EventSpec>(r)));
        } else if (a == "--tuning" || a == "--kbm") {
            // An empty tuning name would look the same as an option that was not given, since the
            // later --kbm check tests for empty strings.
            if (v.empty()) return "option " + quoted(a) + " needs a file name";
            (a == "--tuning" ? o.tuning_scl : o.tuning_kbm) = std::string(v);
        } else if (a == "-o" || a == "--out") {
            o.out = std::string(v);
        } else {
            // What remains is --bpm, --seconds and --rate, which share one parse. A failed parse
            // leaves x empty, and each branch tests that before reading the number.
            const auto x = parse_double(v);
            if (a == "--bpm") {
                if (!x || *x <= 0.0) return "bad --bpm " + quoted(v) + " (expected a positive number)";
                o.bpm = *x;
            } else if (a == "--seconds") {
                if (!x || *x <= 0.0 || *x > 3600.0) return "bad --seconds " + quoted(v) + " (expected 0 < S <= 3600)";
                o.seconds = *x;
            } else {  // --rate
                if (!x || *x < 8000.0 || *x > 384000.0) return "bad --rate " + quoted(v) + " (expected 8000..384000)";
                o.rate = *x;
            }
        }
    }
    // This also catches an explicit but empty -o value.
    if (o.command == Command::Render && o.out.empty()) return std::string("render needs an output file: -o OUT.wav");
    if (o.arp && o.seq) return std::string("--arp and --seq exclude each other");
    if (!o.tuning_kbm.empty() && o.tuning_scl.empty()) return std::string("--kbm maps a scale: give --tuning FILE.scl too");
    // Checked once the options have been read, so --mpe may come before or after the events that
    // need it.
    if (!o.mpe)
        for (const EventSpec& e : o.events)
            if (e.kind == EventKind::NoteBend || e.kind == EventKind::NotePressure || e.kind == EventKind::NoteSlide)
                return std::string("per-note events (bend/pressure/slide NOTE V) need --mpe");
    // The size check needs the final rate, sample format, notes and events, so it comes last. It
    // covers the default length too, which late notes can push far beyond the 3600 s allowed for
    // --seconds.
    if (o.command == Command::Render) {
        const double frames = std::round(default_seconds(o) * o.rate);
        // Rounding can leave nothing to write: 0.00001 s at 48000 Hz is 0.48 frames, which rounds
        // to 0.
        if (frames < 1.0) return std::string("--seconds is shorter than one sample at this rate");
        // Two channels of 2 or 4 bytes. The arithmetic stays in double, where a product above the
        // 32-bit limit can still be compared with it.
        const double bytes = frames * 2.0 * (o.pcm16 ? 2.0 : 4.0);
        if (bytes > kMaxWavDataBytes) {
            // Turns the byte limit back into whole seconds, rounded down so the advice fits: float
            // stereo at 48000 Hz gives 11184 s.
            const double max_s = std::floor(kMaxWavDataBytes / (2.0 * (o.pcm16 ? 2.0 : 4.0)) / o.rate);
            return "the render is too long for a WAV file: " + std::to_string(static_cast<long long>(frames)) +
                   " frames; at most " + std::to_string(static_cast<long long>(max_s)) + " s at this rate and sample size";
        }
    }
    return o;
}

// An explicit --seconds wins even when it cuts off notes or events. parse_args relies on this for
// its size check, so a render must use the same length for that check to hold.
double default_seconds(const Options& o) noexcept {
    if (o.seconds) return *o.seconds;
    if (o.notes.empty() && o.events.empty()) return 4.0;
    // Takes the latest end rather than the last entry, since notes and events may be given in any
    // order. A note at 1 s lasting 0.5 s and an event at 3 s give 3 + 2 = 5 s.
    double end = 0.0;
    for (const NoteSpec& n : o.notes) end = std::max(end, n.start_s + n.length_s);
    for (const EventSpec& e : o.events) end = std::max(end, e.time_s);
    return std::max(end + 2.0, 1.0);
}

}  // namespace tessaphon::cli
