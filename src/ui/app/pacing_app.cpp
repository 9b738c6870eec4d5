// The application's side of frame pacing.
#include "ui/app/pacing_app.h"

#include <algorithm>

#include <imgui.h>

#include "ui/app/app.h"

namespace tessaphon::ui {

namespace {

// Below this the scope is a flat line and the meters rest (about -80 dBFS).
constexpr float kSilentRms = 1e-4f;

}  // namespace

bool app_animating(App& app) {
    if (app.shot_mode) return true;
    if (app.audio) {
        // News from other threads is drawn at once: a lost device, a finished take or loop.
        app.audio->check_device();
        if (app.audio->device_status() != app.device_status) return true;
        TapShared& taps = app.audio->taps().shared();
        if (taps.rec_results.read_available() > 0 || taps.bounce_results.read_available() > 0) return true;
        if (app.audio->poll_snapshot()) app.snap = app.audio->snapshot();
    }
    if (app.midi && app.midi->status() != app.midi_status) return true;
    if (app.pop.library && app.pop.library->busy()) return true;  // library news is shown at once
    const Snapshot& s = app.snap;
    if (s.voices > 0 || s.rms > kSilentRms || s.frozen || s.mic_ring || s.bounce_left > 0.f || s.rec_frames > 0)
        return true;
    if (app.seq_on || app.arp_on || app.rec_on) return true;
    if (app.kb.play.demo_on || !app.kb.play.pending_offs.empty() || !app.lesson.demo_notes.empty()) return true;
    if (ImGui::GetCurrentContext() != nullptr) {
        const ImGuiIO& io = ImGui::GetIO();
        if (io.WantTextInput) return true;
        if (std::any_of(std::begin(io.MouseDown), std::end(io.MouseDown), [](bool d) { return d; })) return true;
    }
    return false;
}

double app_next_deadline(const App& app) {
    double due = 1e300;
    if (!app.status_sticky && !app.status.empty()) due = std::min(due, app.status_at + 2.6);
    if (!app.tap_msg.empty()) due = std::min(due, app.tap_at + 1.6);
    if (app.pop.delete_pending) due = std::min(due, app.pop.delete_deadline);
    if (app.pop.save_confirm) due = std::min(due, app.pop.save_deadline);
    // A hair past the moment, so the frame sees it expired.
    return due + 0.02;
}

}  // namespace tessaphon::ui
