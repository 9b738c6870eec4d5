// Start-up of the plugin-UI window.
#include "ui/plugin_ui/plugin_ui.h"

#include <sys/socket.h>
#include <sys/stat.h>

#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "lv2/ui_link/link_channel.h"
#include "lv2/ui_module/window_process.h"
#include "ui/app/window.h"
#include "ui/plugin_ui/plugin_link_hook.h"

namespace tessaphon::ui {

namespace {

// Turns the process arguments into a window run fed by an inherited descriptor. run_plugin_ui
// parses the arguments, confirms that the descriptor is an open socket, sets up stop signals and
// the display, then hands a PluginLinkHook to run_window. Bad arguments or a bad descriptor end
// with status 2, a missing display with 1.
struct PluginUiOptions {
    int fd = -1;
    std::string title;
};

std::optional<PluginUiOptions> parse(int argc, const char* const* argv) {
    if (argc < 3) return std::nullopt;
    PluginUiOptions o;
    const std::string_view fd = argv[2];
    // The error code is not read: empty, non-numeric or overflowing text leaves fd at -1, which
    // the < 3 test rejects, and "7x" fails because parsing stops before the x.
    if (std::from_chars(fd.data(), fd.data() + fd.size(), o.fd).ptr != fd.data() + fd.size() || o.fd < 3) return std::nullopt;
    // Options come in pairs; a later --title replaces an earlier one.
    for (int i = 3; i < argc; i += 2) {
        if (std::string_view(argv[i]) != "--title" || i + 1 >= argc) return std::nullopt;
        o.title = argv[i + 1];
    }
    return o;
}

}  // namespace

bool is_plugin_ui_call(int argc, const char* const* argv) {
    return argc >= 2 && std::string_view(argv[1]) == lv2::kPluginUiOption;
}

int run_plugin_ui(int argc, const char* const* argv) {
    const std::optional<PluginUiOptions> o = parse(argc, argv);
    struct stat st {};
    if (!o || fstat(o->fd, &st) != 0 || !S_ISSOCK(st.st_mode)) {
        std::fputs("tessaphon: --plugin-ui is how the LV2 plugin opens this window from a host; "
                   "start Tessaphon without it to play on its own\n",
                   stderr);
        return 2;
    }
    install_stop_signals();
    std::string why;
    if (!open_display(why)) {
        std::fprintf(stderr, "tessaphon: no display to open the plugin's window on (%s)\n", why.c_str());
        return 1;
    }
    PluginLinkHook hook(lv2::LinkChannel(o->fd), o->title);
    return run_window(std::nullopt, std::nullopt, &hook);
}

}  // namespace tessaphon::ui
