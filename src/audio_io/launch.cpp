// The window program's command line.
#include "audio_io/launch.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "audio_io/app_args.h"
#include "audio_io/device_list.h"
#include "audio_io/quiet.h"
#include "tessaphon_version.h"

namespace tessaphon::audio_io {

std::variant<CommandLine, int> read_command_line(int argc, const char* const* argv, const StringStore& remembered) {
    // Skips the program name. With argc 0 both ends are argv itself, giving an empty range instead
    // of one that starts past its end.
    std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
    auto parsed = parse_app_args(args);
    if (auto* err = std::get_if<std::string>(&parsed)) {
        std::fprintf(stderr, "tessaphon: %s\n", err->c_str());
        return 2;
    }
    const AppArgs& a = std::get<AppArgs>(parsed);
    // When several of these options are given, help wins over version, and version over the device
    // list.
    if (a.help) {
        std::fputs(std::string(app_usage()).c_str(), stdout);
        return 0;
    }
    if (a.version) {
        std::printf("tessaphon %s\n", kTessaphonVersion);
        return 0;
    }
    if (a.list_devices) {
        // Must come before the listing, which opens each backend in turn and could set off the
        // libraries' messages.
        silence_backend_chatter();
        std::fputs(device_list_text(a.api ? *a.api : Backend::Default).c_str(), stdout);
        return 0;
    }
    // The remembered settings are the base, so an option replaces only its own field.
    return CommandLine{apply_args(device_choice_from(remembered), a), a.changes_device_choice()};
}

}  // namespace tessaphon::audio_io
