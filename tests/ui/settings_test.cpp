// The settings file and the three stored values.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "ui/app/settings.h"
#include "ui/style/system_theme.h"
#include "ui/style/theme.h"

namespace tessaphon::ui {
namespace {

// A bad item is dropped alone and its neighbours stay: 200 is beyond the MIDI controller range,
// which ends at 127, and nosuch is no known row. Controller 119 appears twice in the second text
// and ends up with the later row, cutoff. Writing sorts by controller number.
TEST(StoredValues, ControllerBindingsSkipBadItems) {
    const CcMap map = parse_cc("7=volume, 64=cutoff,200=res,21=nosuch,+22=drive");
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map.at(7), "volume");
    EXPECT_EQ(map.at(22), "drive");
    EXPECT_EQ(parse_cc(" 119=res,=res,5=,x=res,5=fltType,119=cutoff").at(119), "cutoff");
    EXPECT_EQ(parse_cc("5=fltType").size(), 0u) << "choice rows cannot be bound";
    EXPECT_EQ(format_cc(parse_cc("22=drive,7=volume")), "7=volume,22=drive");
}

// An empty side means that axis is switched off, while a setting that was never stored gives the
// defaults, cutoff and drive. A choice row such as fltType cannot be an axis, so it leaves its
// side empty.
TEST(StoredValues, XyAxes) {
    const XyAxes only_y = parse_xy("|res");
    EXPECT_FALSE(only_y.x);
    EXPECT_EQ(only_y.y, std::optional<std::string>("res"));
    const XyAxes absent = parse_xy(std::nullopt);
    EXPECT_EQ(absent.x, std::optional<std::string>("cutoff"));
    EXPECT_EQ(absent.y, std::optional<std::string>("drive"));
    EXPECT_FALSE(parse_xy("fltType|nosuch").x);
    EXPECT_EQ(format_xy(only_y), "|res");
    EXPECT_EQ(format_xy(parse_xy(format_xy(absent))), "cutoff|drive");
}

TEST(StoredValues, Theme) {
    EXPECT_EQ(parse_theme("dark"), Theme::dark);
    EXPECT_EQ(parse_theme("auto"), Theme::automatic);
    // The match is exact, capitals included, and whatever is not recognised falls back to light.
    EXPECT_EQ(parse_theme("Dark"), Theme::light);
    EXPECT_EQ(parse_theme(std::nullopt), Theme::light);
    EXPECT_FALSE(effective_dark(Theme::automatic, std::nullopt)) << "unknown desktop preference counts as light";
    EXPECT_TRUE(effective_dark(Theme::automatic, true));
    // The desktop portal's answer as gdbus prints it.
    EXPECT_EQ(parse_color_scheme("(<<uint32 1>>,)\n"), std::optional<bool>(true));
    EXPECT_EQ(parse_color_scheme("(<<uint32 2>>,)\n"), std::optional<bool>(false));
    // 0 means the desktop states no preference, so it is treated as unknown, like the error text
    // below, and not as light.
    EXPECT_EQ(parse_color_scheme("(<<uint32 0>>,)\n"), std::nullopt);
    EXPECT_EQ(parse_color_scheme("Error: GDBus.Error:org.freedesktop.DBus.Error.ServiceUnknown"), std::nullopt);
}

TEST(SettingsFile, RoundTripAndDamagedFiles) {
    // The process number keeps test runs at the same time apart; the removal clears what an
    // earlier run with the same number may have left.
    const auto dir = std::filesystem::temp_directory_path() / ("tessaphon-settings-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    const auto path = dir / "tessaphon" / "settings.json";
    EXPECT_TRUE(load_settings(path).empty());
    // The quotes and the line break are there to check that both keys and values are escaped.
    SettingsStore store{{"vorel-theme", "dark"}, {"vorel-cc", "7=volume"}, {"odd \"key\"", "line\nbreak"}};
    ASSERT_TRUE(save_settings(path, store));
    EXPECT_EQ(load_settings(path), store);
    for (const auto& entry : std::filesystem::directory_iterator(path.parent_path()))
        EXPECT_EQ(entry.path().filename(), "settings.json") << "a temporary was left beside the settings";

    for (const char* damaged : {"{not json", "[1,2]", "", "{\"vorel-theme\": 3, \"vorel-xy\": \"|res\"}"}) {
        std::ofstream(path) << damaged;
        const SettingsStore read = load_settings(path);
        EXPECT_EQ(read.count("vorel-theme"), 0u) << damaged;
    }
    // Only the entry with the wrong type is lost; its valid neighbour in the same object is still
    // read.
    EXPECT_EQ(lookup(parse_settings("{\"vorel-theme\": 3, \"vorel-xy\": \"|res\"}"), "vorel-xy"),
              std::optional<std::string_view>("|res"));
    std::filesystem::remove_all(dir);
}

TEST(SettingsFile, LivesUnderTheConfigurationFolder) {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    // Copied before setenv, which may invalidate old. Afterwards old is only compared with null,
    // to choose between restoring and unsetting.
    const std::string saved = old != nullptr ? old : "";
    setenv("XDG_CONFIG_HOME", "/tmp/cfg-test", 1);
    EXPECT_EQ(settings_path(), std::filesystem::path("/tmp/cfg-test/tessaphon/settings.json"));
    setenv("XDG_CONFIG_HOME", "relative/path", 1);  // not absolute: ignored, as the XDG rules say
    // The fallback depends on the home folder of whoever runs the test, so only its fixed parts
    // are checked.
    EXPECT_EQ(settings_path().parent_path().filename(), "tessaphon");
    EXPECT_NE(settings_path().string().find(".config"), std::string::npos);
    if (old != nullptr) setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace tessaphon::ui
