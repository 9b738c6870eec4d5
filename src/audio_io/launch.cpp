// Start-up from the command line.
#include "audio_io/launch.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "audio_io/app_args.h"
#include "audio_io/device_list.h"
#include "audio_io/device_settings.h"
#include "tessaphon_version.h"

namespace tessaphon::audio_io {

std::variant<Audio, int> launch(int argc, const char* const* argv) {
    std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
    auto parsed = parse_app_args(args);
    if (auto* err = std::get_if<std::string>(&parsed)) {
        std::fprintf(stderr, "tessaphon: %s\n", err->c_str());
        return 2;
    }
    const AppArgs& a = std::get<AppArgs>(parsed);
    if (a.help) {
        std::fputs(std::string(app_usage()).c_str(), stdout);
        return 0;
    }
    if (a.version) {
        std::printf("tessaphon %s\n", kTessaphonVersion);
        return 0;
    }
    const auto settings = device_settings_path();
    const DeviceChoice choice = apply_args(load_device_choice(settings), a);
    if (a.list_devices) {
        std::fputs(device_list_text(a.api ? *a.api : Backend::Default).c_str(), stdout);
        return 0;
    }
    auto started = start(choice);
    if (auto* err = std::get_if<std::string>(&started)) {
        std::fprintf(stderr, "audio device: %s\n", err->c_str());
        return 1;
    }
    if (a.changes_device_choice()) {
        if (auto err = save_device_choice(settings, choice))
            std::fprintf(stderr, "tessaphon: the audio device choice is not remembered: %s\n", err->c_str());
    }
    return std::move(std::get<Audio>(started));
}

}  // namespace tessaphon::audio_io
