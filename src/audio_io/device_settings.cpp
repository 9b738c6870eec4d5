// Reading and writing the remembered audio device choice.
#include "audio_io/device_settings.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "audio_io/app_args.h"

namespace tessaphon::audio_io {

std::filesystem::path settings_dir() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') return std::filesystem::path(xdg) / "tessaphon";
    const char* home = std::getenv("HOME");
    if (home && home[0] != '\0') return std::filesystem::path(home) / ".config" / "tessaphon";
    return {};
}

std::filesystem::path device_settings_path() {
    const auto dir = settings_dir();
    return dir.empty() ? dir : dir / "audio.conf";
}

DeviceChoice parse_device_settings(std::string_view text) {
    DeviceChoice choice;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const auto eq = line.find('=');
        if (line.empty() || line.front() == '#' || eq == std::string_view::npos) continue;
        const std::string key(line.substr(0, eq));
        const std::string value(line.substr(eq + 1));
        // Each line is read like the matching command-line option, so both accept the same values.
        const std::string_view option = key == "audio-api" ? "--audio-api"
                                        : key == "device" ? "--device"
                                        : key == "input-device" ? "--input-device"
                                        : key == "buffer" ? "--buffer"
                                        : key == "rate" ? "--rate"
                                                        : "";
        if (option.empty() || value.empty()) continue;
        const std::string_view args[] = {option, value};
        auto parsed = parse_app_args(args);
        if (auto* a = std::get_if<AppArgs>(&parsed)) choice = apply_args(choice, *a);
    }
    return choice;
}

std::string format_device_settings(const DeviceChoice& c) {
    std::string out = "# Audio device choice, written by tessaphon when started with audio options.\n";
    if (c.api != Backend::Default) out += "audio-api=" + std::string(backend_word(c.api)) + "\n";
    if (!c.device.empty()) out += "device=" + c.device + "\n";
    if (!c.input_device.empty()) out += "input-device=" + c.input_device + "\n";
    if (c.buffer_frames != 0) out += "buffer=" + std::to_string(c.buffer_frames) + "\n";
    if (c.rate != 0) out += "rate=" + std::to_string(c.rate) + "\n";
    return out;
}

DeviceChoice load_device_choice(const std::filesystem::path& path) {
    if (path.empty()) return {};
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::ostringstream text;
    text << in.rdbuf();
    return parse_device_settings(text.str());
}

std::optional<std::string> save_device_choice(const std::filesystem::path& path, const DeviceChoice& choice) {
    if (path.empty()) return std::string("no settings folder (HOME is not set)");
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) return "cannot create " + path.parent_path().string() + ": " + ec.message();
    const std::filesystem::path tmp = path.string() + ".tmp" + std::to_string(getpid());
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << format_device_settings(choice);
        out.flush();
        if (!out) {
            std::filesystem::remove(tmp, ec);
            return "cannot write " + tmp.string();
        }
    }
    std::filesystem::rename(tmp, path, ec);
    if (ec) {
        std::filesystem::remove(tmp, ec);
        return "cannot write " + path.string() + ": " + ec.message();
    }
    return std::nullopt;
}

}  // namespace tessaphon::audio_io
