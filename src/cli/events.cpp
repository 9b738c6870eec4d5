// Timed performance events for tessaphon-render.
#include "cli/events.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "cli/patch_source.h"
#include "cli/render_plan.h"
#include "midi_in/decode.h"

namespace tessaphon::cli {

namespace {

// Turns --at texts into timed engine commands in two stages. parse_event checks one text while the
// options are read and fills an EventSpec, using number, which accepts a text only if all of it
// reads as one finite value. Later event_commands sorts the specs by time, gives each its frame
// and converts it through command_for. Set events take another path: they are tried on a default
// patch while parsing, then applied to a running copy of the real patch, and each parameter that
// differs afterwards becomes a command.
std::optional<double> number(std::string_view s) noexcept {
    double v = 0.0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

struct Word {
    std::string_view name;
    EventKind kind;
};

// Words that take on or off. Each kind listed needs its own case in command_for, since a kind
// without one drops out of the switch and becomes Panic.
constexpr Word kSwitches[] = {{"hold", EventKind::Hold}, {"sustain", EventKind::Sustain}, {"arp", EventKind::Arp},
                              {"seq", EventKind::Seq},   {"mute", EventKind::Mute},       {"freeze", EventKind::Freeze},
                              {"sostenuto", EventKind::Sostenuto}};

// Expects an event that parse_event has already range-checked. Set must not come here, as it would
// turn into Panic; event_commands handles it first.
Cmd command_for(const EventSpec& e) noexcept {
    switch (e.kind) {
    case EventKind::Hold: return Cmd::flag(CmdKind::Hold, e.on);
    case EventKind::Sustain: return Cmd::flag(CmdKind::Sustain, e.on);
    case EventKind::Sostenuto: return Cmd::flag(CmdKind::Sostenuto, e.on);
    case EventKind::Arp: return Cmd::flag(CmdKind::Arp, e.on);
    case EventKind::Seq: return Cmd::flag(CmdKind::Seq, e.on);
    case EventKind::Mute: return Cmd::flag(CmdKind::Mute, e.on);
    case EventKind::Freeze: return Cmd::flag(CmdKind::Freeze, e.on);
    // The whole-keyboard bend is a fraction, -1..1, scaled here to semitones. NoteBend below is
    // already in semitones and goes through unscaled.
    case EventKind::Bend: return Cmd::pitch_bend(static_cast<float>(e.value) * midi::kBendRangeSemitones);
    case EventKind::Wheel: return Cmd::mod_wheel(static_cast<float>(e.value));
    case EventKind::NoteBend: return Cmd::note_expr(static_cast<std::uint8_t>(e.note), ExprSource::Bend, e.value);
    case EventKind::NotePressure: return Cmd::note_expr(static_cast<std::uint8_t>(e.note), ExprSource::Pressure, e.value);
    case EventKind::NoteSlide:  // 0..1 as a controller sends it, resting at 0.5
        // Moves the resting point to 0 and doubles the span: 0.5 gives 0, 0.75 gives 0.5 and 0
        // gives -1.
        return Cmd::note_expr(static_cast<std::uint8_t>(e.note), ExprSource::Slide, std::clamp((e.value - 0.5) * 2.0, -1.0, 1.0));
    case EventKind::Panic:
    case EventKind::Set: break;
    }
    return Cmd::simple(CmdKind::Panic);
}

}  // namespace

std::variant<EventSpec, std::string> parse_event(std::string_view text) {
    const std::string usage = " (expected T:EVENT, e.g. 1.5:panic, \"2:set cutoff=800\", 3:hold on, 1:bend -0.5)";
    // Only the first colon splits time from event, so a later one stays in the event's text.
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) return "bad --at " + quoted(text) + usage;
    EventSpec e;
    const auto time = number(text.substr(0, colon));
    if (!time || *time < 0.0 || *time > kMaxTimeS)
        return "bad time in --at " + quoted(text) + " (expected seconds, 0..86400)";
    e.time_s = *time;
    const std::string_view event = text.substr(colon + 1);
    const std::size_t space = event.find(' ');
    const std::string_view word = event.substr(0, space);
    const std::string_view arg = space == std::string_view::npos ? std::string_view() : event.substr(space + 1);
    // Kept apart from arg because both "panic" and "panic " leave arg empty; only the second has a
    // space, and it is refused as carrying a value.
    const bool has_arg = space != std::string_view::npos;

    if (word == "panic") {
        if (has_arg) return "bad --at " + quoted(text) + ": panic takes no value";
        e.kind = EventKind::Panic;
        return e;
    }
    for (const Word& w : kSwitches) {
        if (word != w.name) continue;
        if (arg != "on" && arg != "off") return "bad --at " + quoted(text) + ": " + std::string(w.name) + " needs on or off";
        e.kind = w.kind;
        e.on = arg == "on";
        return e;
    }
    // bend has two forms, told apart by a second space: "bend 0.5" bends everything and is handled
    // further down, while "bend 60 2" bends note 60 by 2 semitones. This test must come before the
    // plain bend branch, which would refuse "60 2" as a number.
    if (word == "pressure" || word == "slide" || (word == "bend" && arg.find(' ') != std::string_view::npos)) {
        const std::size_t gap = arg.find(' ');
        const auto note = gap == std::string_view::npos ? std::nullopt : parse_note_name(arg.substr(0, gap));
        // Takes all that follows the first gap, so a third word, as in "60 2 3", makes number
        // fail.
        const auto v = gap == std::string_view::npos ? std::nullopt : number(arg.substr(gap + 1));
        const bool bend = word == "bend";
        if (!note) return "bad --at " + quoted(text) + ": " + std::string(word) + " needs a note and a value (e.g. " + std::string(word) + " 60 " + (bend ? "2" : "0.5") + ")";
        if (!v || (bend ? std::fabs(*v) > 96.0 : (*v < 0.0 || *v > 1.0)))
            return "bad --at " + quoted(text) + (bend ? ": a note's bend is -96..96 semitones" : ": " + std::string(word) + " needs a value 0..1");
        e.kind = bend ? EventKind::NoteBend : word == "pressure" ? EventKind::NotePressure : EventKind::NoteSlide;
        e.note = *note;
        e.value = *v;
        return e;
    }
    if (word == "bend" || word == "wheel") {
        const bool bend = word == "bend";
        const auto v = number(arg);
        if (!v || *v > 1.0 || *v < (bend ? -1.0 : 0.0))
            return "bad --at " + quoted(text) + (bend ? ": bend needs a value -1..1" : ": wheel needs a value 0..1");
        e.kind = bend ? EventKind::Bend : EventKind::Wheel;
        e.value = *v;
        return e;
    }
    if (word == "set") {
        // Splits at the first equals sign, so the value may contain more of them or be empty; an
        // empty key is refused.
        const std::size_t eq = arg.find('=');
        if (eq == std::string_view::npos || eq == 0) return "bad --at " + quoted(text) + ": set needs key=value";
        e.kind = EventKind::Set;
        e.key = std::string(arg.substr(0, eq));
        e.text = std::string(arg.substr(eq + 1));
        // The probe is thrown away; only the verdict counts. What apply_set refuses depends on the
        // key and text and not on the patch, so an edit that passes here also passes on the
        // running patch later.
        P probe = P::init();
        if (auto err = apply_set(probe, e.key, e.text)) return "bad --at " + quoted(text) + ": " + *err;
        return e;
    }
    return "bad --at " + quoted(text) + ": unknown event " + quoted(word) + usage;
}

std::vector<TimedCmd> event_commands(std::span<const EventSpec> events, const P& patch, double rate) {
    std::vector<const EventSpec*> order;
    for (const EventSpec& e : events) order.push_back(&e);
    // Sorting pointers leaves the caller's events in place. Stability matters for equal times: two
    // sets of one key at 2 s apply in the order given, so the last one wins.
    std::stable_sort(order.begin(), order.end(), [](const EventSpec* a, const EventSpec* b) { return a->time_s < b->time_s; });

    std::vector<TimedCmd> cmds;
    // The patch as it stands after the sets handled so far, starting from the loaded one. Each new
    // set is compared with this and not with the original.
    P running = patch;
    for (const EventSpec* e : order) {
        const std::uint64_t frame = frame_at(e->time_s, rate);
        if (e->kind != EventKind::Set) {
            cmds.push_back({frame, command_for(*e)});
            continue;
        }
        P next = running;
        if (apply_set(next, e->key, e->text)) continue;  // checked while parsing
        // Every key is compared, because one routing edit can move others with it. A set that
        // changes nothing sends nothing: of two "set cutoff=800" events in a row, the second adds
        // no command.
        for (std::size_t i = 0; i < kKeyCount; ++i) {
            const auto k = static_cast<Key>(i);
            const auto after = next.get(k);
            if (!after || after == running.get(k)) continue;
            if (const double* d = std::get_if<double>(&*after)) cmds.push_back({frame, Cmd::set_num(k, *d)});
            else cmds.push_back({frame, Cmd::set_str(k, std::get<std::string>(*after))});
        }
        // Moved only after the comparison, which needs the values from before the edit.
        running = std::move(next);
    }
    // build_commands appends the notes after these and sorts stably by frame, so an event due on
    // the same frame as a note reaches the engine first.
    return cmds;
}

}  // namespace tessaphon::cli
