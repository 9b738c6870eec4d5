// Offline rendering loop shared by the renderer tool, tests and benchmarks.
#include "engine/offline.h"

#include <algorithm>

#include "engine/engine.h"

namespace tessaphon {

void render_into(Engine& engine, std::span<const TimedCmd> cmds, std::span<float> out) {
    const std::uint64_t frames = out.size() / 2;
    const std::uint64_t base = engine.pos;
    std::size_t next = 0;
    std::uint64_t done = 0;
    while (done < frames) {
        while (next < cmds.size() && cmds[next].frame <= base + done) {
            // A full queue (over 1024 commands on one frame) leaves the rest for the next chunk.
            if (!engine.cmds.push(cmds[next].cmd)) break;
            ++next;
        }
        std::uint64_t n = std::min<std::uint64_t>(kBlock, frames - done);
        if (next < cmds.size() && cmds[next].frame > base + done)
            n = std::min<std::uint64_t>(n, cmds[next].frame - (base + done));
        engine.process(out.subspan(2 * done, 2 * n), {});
        engine.cmds.collect();
        done += n;
    }
}

std::vector<float> render_offline(double rate, std::span<const TimedCmd> cmds, std::uint64_t frames) {
    CmdQueue queue;
    Engine engine(rate, queue);
    engine.offline_rebuilds = true;
    std::vector<float> out(2 * frames, 0.0f);
    render_into(engine, cmds, out);
    return out;
}

}  // namespace tessaphon
