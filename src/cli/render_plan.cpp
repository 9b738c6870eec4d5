// Renderer performance: commands at exact frames through a fresh engine.
#include "cli/render_plan.h"

#include <algorithm>
#include <cmath>

namespace tessaphon::cli {

std::uint64_t frame_at(double seconds, double rate) noexcept {
    return static_cast<std::uint64_t>(std::llround(std::max(seconds, 0.0) * rate));
}

std::vector<TimedCmd> build_commands(const Options& o, const P& patch) {
    std::vector<TimedCmd> cmds;
    cmds.push_back({0, Cmd::load_patch(patch)});
    if (o.arp) cmds.push_back({0, Cmd::flag(CmdKind::Arp, true)});
    if (o.seq) cmds.push_back({0, Cmd::flag(CmdKind::Seq, true)});
    std::vector<TimedCmd> notes;
    for (const NoteSpec& n : o.notes) {
        const auto note = static_cast<std::uint8_t>(n.note);
        notes.push_back({frame_at(n.start_s, o.rate), Cmd::key_down(note, n.velocity)});
        notes.push_back({frame_at(n.start_s + n.length_s, o.rate), Cmd::key_up(note)});
    }
    std::stable_sort(notes.begin(), notes.end(), [](const TimedCmd& a, const TimedCmd& b) { return a.frame < b.frame; });
    cmds.insert(cmds.end(), notes.begin(), notes.end());
    return cmds;
}

std::vector<float> render_performance(const Options& o, const P& patch) {
    const std::vector<TimedCmd> cmds = build_commands(o, patch);
    return render_offline(o.rate, cmds, frame_at(default_seconds(o), o.rate));
}

}  // namespace tessaphon::cli
