// Desktop colour-scheme query: a child process read without blocking.
#include "ui/style/system_theme.h"

namespace tessaphon::ui {

// Keeps the desktop's light or dark preference up to date by running gdbus in a child process and
// parsing what it prints. SystemTheme::poll either checks the running query or, once the wait is
// over, starts the next one, so at most one is in flight.
std::optional<bool> parse_color_scheme(std::string_view out) noexcept {
    const auto at = out.find("uint32 ");
    if (at == std::string_view::npos || at + 7 >= out.size()) return std::nullopt;
    switch (out[at + 7]) {
        case '1': return true;
        case '2': return false;
        default: return std::nullopt;
    }
}

void SystemTheme::poll(double now_s) {
    if (query_) {
        // Until the child finishes, dark_ keeps the previous answer, so the theme does not flicker
        // during a query.
        if (!query_->poll()) return;
        dark_ = parse_color_scheme(query_->output());
        query_.reset();
        return;
    }
    if (now_s < next_query_s_) return;
    // Counted from the start of the query, not from its answer.
    next_query_s_ = now_s + 5.0;
    query_ = Spawned::start({"gdbus", "call", "--session", "--timeout", "2", "--dest", "org.freedesktop.portal.Desktop",
                             "--object-path", "/org/freedesktop/portal/desktop", "--method",
                             "org.freedesktop.portal.Settings.Read", "org.freedesktop.appearance", "color-scheme"},
                            true);
    if (!query_) {
        dark_.reset();
        next_query_s_ = now_s + 1e9;  // no gdbus on this system: stop asking
    }
}

}  // namespace tessaphon::ui
