// App start-up, persistence and the polling steps of the frame.
#include "ui/app/app.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "record/create_writer.h"
#include "ui/app/frame_steps.h"
#include "ui/app/play_prefs.h"
#include "ui/kb_section/setup_actions.h"
#include "ui/app/shot.h"
#include "ui/panels/control_table.h"
#include "ui/popovers/patch_actions.h"

namespace tessaphon::ui {

namespace {

std::shared_ptr<CmdQueue> queue_of(std::optional<audio_io::Audio>& audio) {
    return audio ? audio->cmds_shared() : std::make_shared<CmdQueue>();
}

}  // namespace

App::App(SettingsStore store, std::optional<audio_io::Audio> audio_in, std::optional<midi::Midi> midi_in)
    : Frame(queue_of(audio_in)), audio_device(std::move(audio_in)), midi_device(std::move(midi_in)) {
    if (audio_device) audio = &*audio_device;
    if (midi_device) midi = &*midi_device;
    if (audio) sample_rate = audio->sr();
    theme = parse_theme(lookup(store, kThemeKey));
    xy = default_xy_axes();
    if (const auto stored = lookup(store, kXyKey)) xy = parse_xy(stored);
    cc_map = parse_cc(lookup(store, kCcKey));
    pal = apply_theme(theme, system_theme.dark());
    load_library(*this);
    spots.reserve(256);
    key_events.reserve(64);
    if (const char* layout = std::getenv("VOREL_LAYOUT")) layout_path = layout;
    if (const char* shot = std::getenv("VOREL_SHOT")) {
        shot_mode = true;
        shot_path = shot;
    }
    doc.load_preset(0);
    doc.forget_history();
    apply_play_prefs(*this, read_play_prefs(store));
    if (status_sticky) std::fprintf(stderr, "%s\n", status.c_str());  // a remembered tuning that no longer loads
}

App::~App() = default;

void App::save(SettingsStore& store) const {
    store.insert_or_assign(std::string(kThemeKey), std::string(theme_name(theme)));
    store.insert_or_assign(std::string(kXyKey), format_xy(xy));
    store.insert_or_assign(std::string(kCcKey), format_cc(cc_map));
    write_play_prefs(store, setup.prefs);
}

std::string size_text(std::uintmax_t bytes) {
    char buf[48];
    const double mb = static_cast<double>(bytes) / 1048576.0;
    if (mb >= 1.0)
        std::snprintf(buf, sizeof buf, "%.1f MB", mb);
    else
        std::snprintf(buf, sizeof buf, "%.0f kB", std::round(static_cast<double>(bytes) / 1024.0));
    return buf;
}

namespace {

std::optional<std::uintmax_t> file_size_of(const std::string& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) return std::nullopt;
    return size;
}

}  // namespace

void handle_controller(App& app, std::uint8_t controller, std::uint8_t value) {
    // The pedals keep their meaning; a learn waiting for a controller says why it goes on waiting.
    if (controller == 64 || controller == 66) {
        app.send(Cmd::flag(controller == 64 ? CmdKind::Sustain : CmdKind::Sostenuto, value > 63));
        if (app.learn == 2)
            app.set_status(controller == 64 ? "CC 64 is the sustain pedal: move another controller to bind it"
                                            : "CC 66 is the sostenuto pedal: move another controller to bind it",
                           false);
        return;
    }
    if (controller >= 120) return;
    if (app.learn == 2 && app.learn_key) {
        const KnobSpec* spec = knob_spec_ext(*app.learn_key);
        app.cc_map.insert_or_assign(controller, *app.learn_key);
        app.learn = 0;
        app.learn_key.reset();
        app.set_status("CC " + std::to_string(controller) + " now drives " +
                           std::string(spec != nullptr ? spec->label : std::string_view("?")),
                       false);
        return;
    }
    const auto bound = app.cc_map.find(controller);
    if (bound == app.cc_map.end() || app.doc.knob_parked(bound->second)) return;
    if (const KnobSpec* spec = knob_spec_ext(bound->second))
        app.set_param_num(bound->second, knob_cc_value(*spec, value), false);
}

void poll_midi_controllers(App& app) {
    if (!app.midi) return;
    std::uint8_t controller = 0, value = 0;
    while (app.midi->pop_cc(controller, value)) handle_controller(app, controller, value);
    poll_midi_setup(app);
    // A JACK server restarted under us takes our MIDI inputs with it; they are opened again.
    if (app.now - app.midi_checked_at >= 3.0) {
        app.midi_checked_at = app.now;
        if (app.midi->revive()) std::fprintf(stderr, "MIDI: the JACK server came back, inputs opened again\n");
    }
}

namespace {

// Whether a finished file sits in the user's music folder (else it went to a fallback folder).
bool in_music_folder(const std::string& path) {
    const record::Places places = record::places_from_env();
    if (!places.home) return false;
    const std::string music = record::music_folder(*places.home) + "/";
    return path.compare(0, music.size(), music) == 0;
}

}  // namespace

void poll_results(App& app) {
    if (!app.audio) return;
    if (auto take = app.audio->taps().pop_rec_result()) {
        const auto size = file_size_of(take->path);
        if (size && *size >= 200) {
            app.take_label = "SAVE " + size_text(*size);
            app.take_path = take->path;
            // A take outside the music folder fell back to the temporary folder: say so.
            app.take_fallback = !in_music_folder(take->path);
            app.rec_time = app.take_fallback ? "temp folder" : "";
        } else {
            app.rec_time = "nothing captured";
            app.take_path.reset();
            app.take_label.clear();
        }
        // A disk that filled up (or failed) mid-take: what happened and what to try, on the status
        // line until the next message.
        if (!take->problem.empty()) app.set_status(take->problem, true);
    }
    if (auto loop = app.audio->taps().pop_bounce_result()) {
        if (loop->path.empty()) {
            // Cancelled (or not written): the file is gone, so nothing is offered and nothing is "done".
            app.loop_label.clear();
            app.loop_path.reset();
            app.bounce_msg.clear();
        } else {
            app.loop_label = "SAVE " + size_text(file_size_of(loop->path).value_or(0));
            app.loop_path = loop->path;
            app.loop_fallback = !in_music_folder(loop->path);
            app.bounce_msg = app.loop_fallback ? "done, temp folder" : "done";
        }
    }
}

void update_readouts(App& app) {
    expire_readouts(app);
    if (app.rec_on) {
        const auto secs = static_cast<std::uint64_t>(static_cast<double>(app.snap.rec_frames) / app.sample_rate);
        char buf[32];
        std::snprintf(buf, sizeof buf, "%llu:%02llu", static_cast<unsigned long long>(secs / 60),
                      static_cast<unsigned long long>(secs % 60));
        app.rec_time = buf;
    }
    if (app.snap.bounce_left > 0.f) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "bouncing %.1fs", static_cast<double>(app.snap.bounce_left));
        app.bounce_msg = buf;
    }
}

}  // namespace tessaphon::ui
