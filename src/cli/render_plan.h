// Turning renderer options into timed engine commands and rendered audio.
#pragma once

#include <cstdint>
#include <vector>

#include "cli/cli_args.h"
#include "engine/offline.h"
#include "state/catalogue.h"

namespace tessaphon::cli {

// One LoadPatch at frame 0, then Arp/Seq on at frame 0, then each note as a
// KeyDown at round(start x rate) and a KeyUp at round(end x rate), sorted by
// frame (stable: a release and a press on the same frame keep list order).
std::vector<TimedCmd> build_commands(const Options& options, const P& patch);

std::uint64_t frame_at(double seconds, double rate) noexcept;

// Renders the whole performance (interleaved stereo).
std::vector<float> render_performance(const Options& options, const P& patch);

}  // namespace tessaphon::cli
