// Renderer performance: commands at exact frames through a fresh engine.
#include "cli/render_plan.h"

#include <algorithm>
#include <cmath>

#include "cli/events.h"
#include "engine/engine.h"

namespace tessaphon::cli {

std::uint64_t frame_at(double seconds, double rate) noexcept {
    const double frames = std::round(std::max(seconds, 0.0) * rate);
    if (!(frames < 9.2e18)) return std::uint64_t{1} << 63;  // also NaN
    return static_cast<std::uint64_t>(frames);
}

std::vector<TimedCmd> build_commands(const Options& o, const P& patch, const std::optional<TuningTable>& tuning) {
    std::vector<TimedCmd> cmds;
    cmds.push_back({0, Cmd::load_patch(patch)});
    if (tuning) cmds.push_back({0, Cmd::set_tuning(*tuning)});
    if (o.arp) cmds.push_back({0, Cmd::flag(CmdKind::Arp, true)});
    if (o.seq) cmds.push_back({0, Cmd::flag(CmdKind::Seq, true)});
    std::vector<TimedCmd> timed = event_commands(o.events, patch, o.rate);
    for (const NoteSpec& n : o.notes) {
        const auto note = static_cast<std::uint8_t>(n.note);
        timed.push_back({frame_at(n.start_s, o.rate), Cmd::key_down(note, n.velocity)});
        timed.push_back({frame_at(n.start_s + n.length_s, o.rate), Cmd::key_up(note)});
    }
    std::stable_sort(timed.begin(), timed.end(), [](const TimedCmd& a, const TimedCmd& b) { return a.frame < b.frame; });
    cmds.insert(cmds.end(), timed.begin(), timed.end());
    return cmds;
}

PerformanceRender::PerformanceRender(const Options& o, const P& patch, const std::optional<TuningTable>& tuning)
    : engine_(std::make_unique<Engine>(o.rate, queue_)),
      cmds_(build_commands(o, patch, tuning)),
      total_(frame_at(default_seconds(o), o.rate)),
      block_(2 * kBlock, 0.0f) {
    engine_->offline_rebuilds = true;  // renders must not depend on the machine's speed
}

PerformanceRender::~PerformanceRender() {
    // Commands past the end never reached the engine: their payloads are still ours.
    for (std::size_t i = next_cmd_; i < cmds_.size(); ++i) cmds_[i].cmd.free_payload();
}

void PerformanceRender::render_block() {
    const std::uint64_t pos = engine_->pos;
    while (next_cmd_ < cmds_.size() && cmds_[next_cmd_].frame <= pos) {
        // A full queue (over 1024 commands on one frame) leaves the rest for the next block.
        if (!engine_->cmds.push(cmds_[next_cmd_].cmd)) break;
        ++next_cmd_;
    }
    // Blocks are cut short where a command is due, so every command lands on its frame.
    std::uint64_t n = std::min<std::uint64_t>(kBlock, total_ - pos);
    if (next_cmd_ < cmds_.size() && cmds_[next_cmd_].frame > pos) n = std::min(n, cmds_[next_cmd_].frame - pos);
    block_frames_ = static_cast<std::size_t>(n);
    block_read_ = 0;
    engine_->process(std::span<float>(block_).first(2 * block_frames_), {});
    engine_->cmds.collect();
}

std::size_t PerformanceRender::next(std::span<float> out) {
    std::size_t written = 0;
    const std::size_t capacity = out.size() / 2;
    while (written < capacity) {
        if (block_read_ == block_frames_) {
            if (engine_->pos >= total_) break;
            render_block();
        }
        const std::size_t n = std::min(capacity - written, block_frames_ - block_read_);
        std::copy_n(block_.begin() + static_cast<std::ptrdiff_t>(2 * block_read_), 2 * n, out.begin() + static_cast<std::ptrdiff_t>(2 * written));
        block_read_ += n;
        written += n;
    }
    return written;
}

std::vector<float> render_performance(const Options& o, const P& patch, const std::optional<TuningTable>& tuning) {
    PerformanceRender render(o, patch, tuning);
    std::vector<float> out(2 * render.total_frames(), 0.0f);
    render.next(out);
    return out;
}

}  // namespace tessaphon::cli
