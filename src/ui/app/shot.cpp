// Screenshot mode for documentation and tests.
#include "ui/app/shot.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ui/app/app.h"

namespace tessaphon::ui {

std::optional<double> parse_env_number(const char* text) {
    if (text == nullptr || *text == '\0') return std::nullopt;
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    if (end == text || *end != '\0') return std::nullopt;
    return v;
}

bool write_ppm(const std::string& path, const ShotImage& image) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    std::fprintf(f, "P6\n%d %d\n255\n", image.width, image.height);
    const bool ok = std::fwrite(image.rgb.data(), 1, image.rgb.size(), f) == image.rgb.size();
    return std::fclose(f) == 0 && ok;
}

void shot_step(App& app) {
    if (!app.shot_mode) return;
    const unsigned frame = app.shot_frame++;
    if (frame == 1) {
        if (const auto h = parse_env_number(std::getenv("VOREL_SHOT_H")); h && *h >= 1 && *h < 100000)
            app.resize_height = static_cast<int>(*h);
        if (const char* t = std::getenv("VOREL_SHOT_THEME"); t != nullptr && std::strcmp(t, "dark") == 0)
            app.theme = Theme::dark;
        if (const char* t = std::getenv("VOREL_SHOT_TAB")) {
            if (std::strcmp(t, "shape") == 0) app.tab = 1;
            if (std::strcmp(t, "space") == 0) app.tab = 2;
        }
        if (std::getenv("VOREL_SHOT_SEQ") != nullptr) {
            app.seq_on = true;
            app.send(Cmd::flag(CmdKind::Seq, true));
        }
    }
    if (frame == 39) app.shot_requested = true;
    if (app.shot_delivered) {
        write_ppm(app.shot_path, *app.shot_delivered);  // a failed write still ends the run normally
        app.shot_delivered.reset();
        app.quit = true;
    }
}

}  // namespace tessaphon::ui
