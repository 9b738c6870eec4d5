// Screenshot mode: fixed frames, a capture, a binary pixmap and exit.
#pragma once

#include <optional>
#include <string>

namespace tessaphon::ui {

struct App;
struct ShotImage;

// The whole text read as a number (like the shell's own parsing), else none.
std::optional<double> parse_env_number(const char* text);

// Step 3 of the frame: applies the VOREL_SHOT_* settings on frame 1, asks for the capture
// on frame 39, writes the delivered image and asks the shell to quit.
void shot_step(App& app);

// "P6\n{w} {h}\n255\n" then RGB rows top to bottom; false when the file cannot be written.
bool write_ppm(const std::string& path, const ShotImage& image);

}  // namespace tessaphon::ui
