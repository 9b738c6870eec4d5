// Turning renderer options into timed engine commands and rendered audio.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "cli/cli_args.h"
#include "engine/offline.h"
#include "rt/cmd_queue.h"
#include "state/catalogue.h"
#include "tuning/tuning_table.h"

namespace tessaphon {
class Engine;
}

namespace tessaphon::cli {

// One LoadPatch at frame 0 (and the tuning, when there is one), then Arp/Seq on at frame 0, then the --at events and each note
// as a KeyDown at round(start x rate) and a KeyUp at round(end x rate), sorted by frame
// (stable: events come before notes on the same frame; a release and a press on the same
// frame keep list order).
std::vector<TimedCmd> build_commands(const Options& options, const P& patch, const std::optional<TuningTable>& tuning = {});

// round(seconds x rate); negative times are 0, times past 2^63 frames saturate.
std::uint64_t frame_at(double seconds, double rate) noexcept;

// A performance rendered piece by piece, so memory does not depend on its length.
class PerformanceRender {
public:
    PerformanceRender(const Options& options, const P& patch, const std::optional<TuningTable>& tuning = {});
    PerformanceRender(const PerformanceRender&) = delete;
    PerformanceRender& operator=(const PerformanceRender&) = delete;
    ~PerformanceRender();

    std::uint64_t total_frames() const noexcept { return total_; }
    // Copies the next frames into `out` (interleaved stereo, up to out.size() / 2 frames);
    // the number of frames written, 0 once the performance is complete. The engine runs
    // the same blocks whatever the chunk size, so the output does not depend on it.
    std::size_t next(std::span<float> out);

private:
    void render_block();

    CmdQueue queue_;
    std::unique_ptr<Engine> engine_;
    std::vector<TimedCmd> cmds_;
    std::size_t next_cmd_ = 0;
    std::uint64_t total_ = 0;
    std::vector<float> block_;     // the current engine block, interleaved
    std::size_t block_frames_ = 0;
    std::size_t block_read_ = 0;   // frames of it already handed out
};

// Renders the whole performance into memory (interleaved stereo); for short renders and tests.
std::vector<float> render_performance(const Options& options, const P& patch,
                                      const std::optional<TuningTable>& tuning = {});

}  // namespace tessaphon::cli
