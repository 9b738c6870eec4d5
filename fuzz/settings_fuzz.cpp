// The window's settings file: any text gives a store whose JSON reads back to the same store,
// and the stored XY axes, MIDI bindings and SETUP choices read back to themselves once written.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.h"
#include "state/json_text.h"
#include "ui/app/play_prefs.h"
#include "ui/app/settings.h"

using namespace tessaphon;
using namespace tessaphon::ui;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const SettingsStore store = parse_settings(text);
    const std::string json = settings_json(store);
    FUZZ_CHECK(json_text::valid_utf8(json));
    FUZZ_CHECK(parse_settings(json) == store);
    for (const auto& [key, value] : store) {
        const XyAxes xy = parse_xy(value);
        const XyAxes again = parse_xy(format_xy(xy));
        FUZZ_CHECK(again.x == xy.x && again.y == xy.y);
        const CcMap cc = parse_cc(value);
        for (const auto& [controller, param] : cc) FUZZ_CHECK(controller < 120 && controller != 64 && !param.empty());
        FUZZ_CHECK(parse_cc(format_cc(cc)) == cc);
    }
    // The raw text as a stored value, too (the fuzzer rarely builds valid JSON around it).
    const XyAxes xy = parse_xy(text);
    FUZZ_CHECK(parse_xy(format_xy(xy)).x == xy.x);
    const CcMap cc = parse_cc(text);
    FUZZ_CHECK(parse_cc(format_cc(cc)) == cc);
    // The SETUP menu's choices, from the file and from the raw text as the routes' value.
    for (const SettingsStore& from : {store, SettingsStore{{std::string(kExprKey), std::string(text)}}}) {
        const PlayPrefs read = read_play_prefs(from);
        FUZZ_CHECK(read.pressure.depth >= 0.0 && read.pressure.depth <= 1.0 && read.slide.depth >= 0.0 && read.slide.depth <= 1.0);
        SettingsStore written;
        write_play_prefs(written, read);
        const PlayPrefs once = read_play_prefs(written);
        SettingsStore again;
        write_play_prefs(again, once);
        FUZZ_CHECK(read_play_prefs(again) == once);
    }
    return 0;
}
