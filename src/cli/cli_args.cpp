// Argument parsing for tessaphon-render.
#include "cli/cli_args.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

namespace tessaphon::cli {

namespace {

std::optional<double> parse_double(std::string_view s) noexcept {
    if (s.empty()) return std::nullopt;
    double v = 0.0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}


}  // namespace

std::string quoted(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    out += text;
    out += '"';
    return out;
}

std::string_view usage() noexcept {
    return R"(tessaphon-render: render Tessaphon patches offline and work with patch codes.

Usage:
  tessaphon-render render [--preset NAME | --code CODE | --patch FILE.json] [--set key=value]...
                          [--notes NOTE@START+LEN[@VEL],...] [--arp] [--seq] [--bpm N]
                          [--seconds S] [--rate HZ] [--pcm16] -o OUT.wav
  tessaphon-render code   [--preset NAME | --code CODE | --patch FILE.json] [--set key=value]... [--name N]
  tessaphon-render describe [--preset NAME | --code CODE | --patch FILE.json] [--set key=value]...
  tessaphon-render presets
  tessaphon-render --help

Patch source (at most one; the default patch when none is given):
  --preset NAME     a factory preset by its exact name (see "presets")
  --code CODE       a patch code as copied from the window
  --patch FILE      a JSON object of parameter keys and values (or {"params": {...}})
  --set key=value   change one parameter after loading (repeatable; values are clamped
                    to the parameter's range like the on-screen controls do)

render:
  --notes LIST      notes as NOTE@START+LEN[@VEL], comma separated. NOTE is a MIDI number
                    or a name like C4 (= 60), F#3, Bb2; START and LEN in seconds; VEL 0..1
                    (default 1). Each note is a key press and release at exact samples.
  --arp, --seq      switch the arpeggiator or the step sequencer on at time 0
  --bpm N           tempo (the patch's arpBpm)
  --seconds S       length of the output (default: last note end + 2 s; 4 s without notes)
  --rate HZ         sample rate (default 48000)
  --pcm16           write 16-bit integer samples instead of 32-bit float
  -o, --out FILE    output WAV file (required)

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

std::optional<int> parse_note_name(std::string_view s) noexcept {
    if (s.empty()) return std::nullopt;
    if (std::isdigit(static_cast<unsigned char>(s[0]))) {
        int v = 0;
        const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
        if (r.ec != std::errc() || r.ptr != s.data() + s.size() || v < 0 || v > 127) return std::nullopt;
        return v;
    }
    static constexpr int kSemis[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
    if (letter < 'A' || letter > 'G') return std::nullopt;
    int semi = kSemis[letter - 'A'];
    std::size_t i = 1;
    if (i < s.size() && (s[i] == '#' || s[i] == 'b')) {
        semi += s[i] == '#' ? 1 : -1;
        ++i;
    }
    int octave = 0;
    const std::string_view rest = s.substr(i);
    const auto r = std::from_chars(rest.data(), rest.data() + rest.size(), octave);
    if (rest.empty() || r.ec != std::errc() || r.ptr != rest.data() + rest.size()) return std::nullopt;
    const int note = (octave + 1) * 12 + semi;
    if (note < 0 || note > 127) return std::nullopt;
    return note;
}

std::variant<std::vector<NoteSpec>, std::string> parse_notes(std::string_view text) {
    std::vector<NoteSpec> notes;
    std::size_t begin = 0;
    while (begin <= text.size()) {
        const std::size_t comma = std::min(text.find(',', begin), text.size());
        const std::string_view item = text.substr(begin, comma - begin);
        begin = comma + 1;
        const std::string bad = "bad note " + quoted(item) + " (expected NOTE@START+LEN[@VEL])";
        const std::size_t at = item.find('@');
        const std::size_t plus = item.find('+', at == std::string_view::npos ? 0 : at);
        if (at == std::string_view::npos || plus == std::string_view::npos) return bad;
        const std::size_t at2 = item.find('@', plus);
        NoteSpec n;
        const auto note = parse_note_name(item.substr(0, at));
        const auto start = parse_double(item.substr(at + 1, plus - at - 1));
        const auto len = parse_double(item.substr(plus + 1, (at2 == std::string_view::npos ? item.size() : at2) - plus - 1));
        if (!note || !start || !len || *start < 0.0 || *len <= 0.0) return bad;
        n.note = *note;
        n.start_s = *start;
        n.length_s = *len;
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

std::variant<Options, std::string> parse_args(std::span<const std::string_view> args) {
    Options o;
    if (args.empty()) return std::string("missing command (render, code, describe or presets); see --help");
    const std::string_view cmd = args[0];
    if (cmd == "--help" || cmd == "-h" || cmd == "help") {
        o.command = Command::Help;
        return o;
    }
    if (cmd == "render") o.command = Command::Render;
    else if (cmd == "code") o.command = Command::Code;
    else if (cmd == "describe") o.command = Command::Describe;
    else if (cmd == "presets") o.command = Command::Presets;
    else return "unknown command " + quoted(cmd) + "; see --help";

    auto source = [&o](Source s, std::string_view v) -> std::optional<std::string> {
        if (o.source != Source::Default) return std::string("only one of --preset, --code and --patch may be given");
        o.source = s;
        o.source_value = std::string(v);
        return std::nullopt;
    };
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string_view a = args[i];
        if (a == "--help" || a == "-h") {
            o.command = Command::Help;
            return o;
        }
        const bool is_flag = a == "--arp" || a == "--seq" || a == "--pcm16";
        const bool render_only = a == "--notes" || a == "--arp" || a == "--seq" || a == "--bpm" || a == "--seconds" ||
                                 a == "--rate" || a == "--pcm16" || a == "-o" || a == "--out";
        const bool known = is_flag || render_only || a == "--preset" || a == "--code" || a == "--patch" ||
                           a == "--set" || a == "--name";
        if (!known) return "unknown option " + quoted(a) + " for " + std::string(cmd) + "; see --help";
        if (o.command == Command::Presets || (o.command == Command::Code && render_only) ||
            (o.command == Command::Describe && (render_only || a == "--name")) ||
            (o.command == Command::Render && a == "--name"))
            return "option " + quoted(a) + " does not apply to " + std::string(cmd) + "; see --help";
        if (is_flag) {
            (a == "--arp" ? o.arp : a == "--seq" ? o.seq : o.pcm16) = true;
            continue;
        }
        if (i + 1 >= args.size()) return "option " + quoted(a) + " needs a value";
        const std::string_view v = args[++i];
        if (a == "--preset") {
            if (auto e = source(Source::Preset, v)) return *e;
        } else if (a == "--code") {
            if (auto e = source(Source::Code, v)) return *e;
        } else if (a == "--patch") {
            if (auto e = source(Source::PatchFile, v)) return *e;
        } else if (a == "--set") {
            const std::size_t eq = v.find('=');
            if (eq == std::string_view::npos || eq == 0) return "bad --set " + quoted(v) + " (expected key=value)";
            o.sets.emplace_back(std::string(v.substr(0, eq)), std::string(v.substr(eq + 1)));
        } else if (a == "--name") {
            o.name = std::string(v);
        } else if (a == "--notes") {
            auto r = parse_notes(v);
            if (auto* err = std::get_if<std::string>(&r)) return *err;
            auto& list = std::get<std::vector<NoteSpec>>(r);
            o.notes.insert(o.notes.end(), list.begin(), list.end());
        } else if (a == "-o" || a == "--out") {
            o.out = std::string(v);
        } else {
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
    if (o.command == Command::Render && o.out.empty()) return std::string("render needs an output file: -o OUT.wav");
    if (o.arp && o.seq) return std::string("--arp and --seq exclude each other");
    return o;
}

double default_seconds(const Options& o) noexcept {
    if (o.seconds) return *o.seconds;
    if (o.notes.empty()) return 4.0;
    double end = 0.0;
    for (const NoteSpec& n : o.notes) end = std::max(end, n.start_s + n.length_s);
    return std::max(end + 2.0, 1.0);
}

}  // namespace tessaphon::cli
