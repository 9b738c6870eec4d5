// Screenshot mode for documentation and tests.
#include "ui/app/shot.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "state/codes.h"
#include "ui/app/app.h"
#include "ui/kb_section/setup_actions.h"
#include "ui/lessons/lesson_runner.h"
#include "ui/lessons/lessons.h"

namespace tessaphon::ui {

// Sets the app up from environment variables for one unattended run, asks for a picture, writes it
// and ends the run. A frame counter kept in App decides what shot_step does: setup at 1, the
// capture request at 39. The window loop fills shot_delivered after drawing, and the next
// shot_step call saves it and sets quit. The number parser accepts text only if strtod reads it to
// the end, so "800" gives 800 while "800px" and empty text give none.
std::optional<double> parse_env_number(const char* text) {
    if (text == nullptr || *text == '\0') return std::nullopt;
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    if (end == text || *end != '\0') return std::nullopt;
    return v;
}

// fclose runs first in the result, so the file is closed even after a short fwrite, and an error
// while flushing buffered bytes also counts as failure.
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
        // "nan" and "inf" do parse as numbers but fail this range test, which keeps the cast to
        // int defined.
        if (const auto h = parse_env_number(std::getenv("VOREL_SHOT_H")); h && *h >= 1 && *h < 100000)
            app.resize_height = static_cast<int>(*h);
        // VOREL_SHOT_W goes with VOREL_SHOT_H (the smallest window is 1300 x 720).
        if (const auto w = parse_env_number(std::getenv("VOREL_SHOT_W")); w && *w >= 1 && *w < 100000 && app.resize_height)
            app.resize_width = static_cast<int>(*w);
        if (const char* t = std::getenv("VOREL_SHOT_THEME"); t != nullptr && std::strcmp(t, "dark") == 0)
            app.theme = Theme::dark;
        if (const char* t = std::getenv("VOREL_SHOT_TAB")) {
            if (std::strcmp(t, "shape") == 0) app.tab = 1;
            if (std::strcmp(t, "space") == 0) app.tab = 2;
        }
        // A patch code to show (routings, challenges) and a lesson step to open ("lesson,step", from 1).
        if (const char* code = std::getenv("VOREL_SHOT_CODE"))
            if (const auto decoded = code_to_patch(code)) app.doc.apply_diff(decoded->name, decoded->entries);
        if (const char* l = std::getenv("VOREL_SHOT_LESSON")) {
            unsigned lesson = 0, step = 0;
            // Both numbers are required: "3" alone opens nothing.
            if (std::sscanf(l, "%u,%u", &lesson, &step) == 2 && lesson >= 1 && step >= 1) {
                const LessonHost host = lesson_host(app);
                // The text counts from 1 and choose_lesson from 0, so "3,2" passes 2. The loop
                // below then advances to the second step, and stops early if the lesson closes.
                choose_lesson(app.lesson, host, lesson - 1);
                while (app.lesson.lesson_step + 1 < step && app.lesson.lesson_open) lesson_next(app.lesson, host);
            }
        }
        // A sound-matching challenge to open (its number, from 1); "list" opens the list.
        if (const char* m = std::getenv("VOREL_SHOT_MATCH")) {
            app.lesson.lesson_open = true;
            app.lesson.match.progress_path = std::nullopt;
            app.lesson.match.progress_loaded = true;  // a screenshot neither reads nor writes progress
            unsigned n = 0;
            if (std::strcmp(m, "list") == 0) app.lesson.match.picking = true;
            else if (std::sscanf(m, "%u", &n) == 1) start_match(app.lesson.match, app.doc, n, app.now);
        }
        if (std::getenv("VOREL_SHOT_SETUP") != nullptr) {
            app.setup.menu_open = true;
            list_tunings_folder(app.setup);
        }
        if (std::getenv("VOREL_SHOT_SEQ") != nullptr) {
            app.seq_on = true;
            app.send(Cmd::flag(CmdKind::Seq, true));
        }
    }
    if (frame == 39) app.shot_requested = true;
    // Clearing the image after the write keeps a further call from saving it twice.
    if (app.shot_delivered) {
        write_ppm(app.shot_path, *app.shot_delivered);  // a failed write still ends the run normally
        app.shot_delivered.reset();
        app.quit = true;
    }
}

}  // namespace tessaphon::ui
