// Offline rendering: a fresh engine fed with commands at exact frame positions, no device.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/cmd.h"

namespace tessaphon {

struct TimedCmd {
    std::uint64_t frame = 0;  // applied before this output frame is rendered
    Cmd cmd;
};

// Renders `frames` stereo frames (interleaved) at `rate`. Device-sized chunks of
// 128 frames are cut short where a command is due, so every command lands on
// its frame exactly. Commands must be sorted by frame; payloads are consumed.
std::vector<float> render_offline(double rate, std::span<const TimedCmd> cmds, std::uint64_t frames);

// Same, but appends to `out` through a callback-free loop chunk by chunk;
// used by the benchmark and tests that need the engine afterwards (set the engine's
// `offline_rebuilds` for renders that do not depend on the machine's speed).
class Engine;
void render_into(Engine& engine, std::span<const TimedCmd> cmds, std::span<float> out);

}  // namespace tessaphon
