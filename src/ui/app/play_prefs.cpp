// Reading and writing the SETUP menu's choices.
#include "ui/app/play_prefs.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace tessaphon::ui {

namespace {

// Read in both directions, by dest_name and parse_dest, so a name that is written can be read
// back.
constexpr std::array<std::pair<ExprDest, std::string_view>, 4> kDestNames = {{
    {ExprDest::Index, "index"}, {ExprDest::AmDepth, "am"}, {ExprDest::Cutoff, "cutoff"}, {ExprDest::Level, "level"}}};

// "DEST DEPTH" from the front of `text`, which moves past it; none when either part is unreadable.
std::optional<ExprChoice> take_choice(std::string_view& text) {
    // Skips leading spaces and cuts one word off the front. At the end of the text it yields an
    // empty word, which the number check below refuses.
    auto word = [&text]() {
        while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
        const std::size_t end = std::min(text.find(' '), text.size());
        const std::string_view w = text.substr(0, end);
        text.remove_prefix(end);
        return w;
    };
    // The order of the two word() calls matters: each moves `text` on, so the name must be taken
    // before the number.
    const auto dest = parse_dest(word());
    const std::string_view number = word();
    double depth = 0.0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), depth);
    // The whole word has to be a number: "0.5x" stops early and fails. from_chars also accepts
    // "inf" and "nan", hence the finite check. A finite depth out of range is kept but clamped, so
    // 1.7 becomes 1.
    if (!dest || ec != std::errc() || end != number.data() + number.size() || !std::isfinite(depth)) return std::nullopt;
    return ExprChoice{*dest, std::clamp(depth, 0.0, 1.0)};
}

std::string format_choice(const ExprChoice& c) {
    char depth[16];
    // Rounded to hundredths and written in the shortest form: 0.456 is stored as "0.46", 0.5 as
    // "0.5".
    const auto [end, ec] = std::to_chars(depth, depth + sizeof depth, std::round(c.depth * 100.0) / 100.0);
    return std::string(dest_name(c.dest)) + " " + std::string(depth, ec == std::errc() ? end : depth);
}

}  // namespace

std::string_view dest_name(ExprDest d) {
    for (const auto& [dest, name] : kDestNames)
        if (dest == d) return name;
    // A destination missing from the table is written as "index", which parse_dest accepts.
    return "index";
}

std::optional<ExprDest> parse_dest(std::string_view name) {
    for (const auto& [dest, n] : kDestNames)
        if (n == name) return dest;
    return std::nullopt;
}

// A missing key leaves the default in place, while a switch that is present with an unknown word
// reads as off.
PlayPrefs read_play_prefs(const SettingsStore& store) {
    PlayPrefs p;
    if (const auto v = lookup(store, kMpeKey)) p.mpe = *v == "on";
    if (auto v = lookup(store, kExprKey)) {
        std::string_view text = *v;
        // Pressure must be taken first: from "index 0.50 cutoff 0.50" it leaves " cutoff 0.50" for
        // slide.
        const auto pressure = take_choice(text);
        const auto slide = take_choice(text);
        // Both or neither: half a route is not what was saved.
        if (pressure && slide) {
            p.pressure = *pressure;
            p.slide = *slide;
        }
    }
    if (const auto v = lookup(store, kTuningKey)) p.scl_path = std::string(*v);
    // The keyboard map counts only beside a scale file, so scl_path has to be read before this
    // line.
    if (const auto v = lookup(store, kKbmKey); v && !p.scl_path.empty()) p.kbm_path = std::string(*v);
    if (const auto v = lookup(store, kClockKey)) p.ext_clock = *v == "ext";
    return p;
}

// Every key is written each time, even when its value is empty, so a cleared path replaces the old
// one. Other entries in the store stay as they are.
void write_play_prefs(SettingsStore& store, const PlayPrefs& p) {
    store.insert_or_assign(std::string(kMpeKey), std::string(p.mpe ? "on" : "off"));
    store.insert_or_assign(std::string(kExprKey), format_choice(p.pressure) + " " + format_choice(p.slide));
    store.insert_or_assign(std::string(kTuningKey), p.scl_path);
    store.insert_or_assign(std::string(kKbmKey), p.scl_path.empty() ? std::string() : p.kbm_path);
    store.insert_or_assign(std::string(kClockKey), std::string(p.ext_clock ? "ext" : "int"));
}

}  // namespace tessaphon::ui
