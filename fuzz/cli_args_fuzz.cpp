// tessaphon-render's command line (arguments separated by NUL bytes): errors are one printable
// line; accepted options are within the limits the renderer relies on, and their commands are
// in frame order with every frame inside the render or past its end.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "check.h"
#include "cli/cli_args.h"
#include "cli/render_plan.h"

using namespace tessaphon;
using namespace tessaphon::cli;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> args;
    for (std::size_t begin = 0; begin <= text.size();) {
        const std::size_t end = std::min(text.find('\0', begin), text.size());
        args.push_back(text.substr(begin, end - begin));
        begin = end + 1;
    }
    const auto parsed = parse_args(args);
    if (const std::string* err = std::get_if<std::string>(&parsed)) {
        FUZZ_CHECK(!err->empty());
        for (char c : *err) FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7f);
        return 0;
    }
    const Options& o = std::get<Options>(parsed);
    FUZZ_CHECK(o.rate >= 8000.0 && o.rate <= 384000.0);
    for (const NoteSpec& n : o.notes) {
        FUZZ_CHECK(n.note >= 0 && n.note <= 127);
        FUZZ_CHECK(n.start_s >= 0.0 && n.start_s <= kMaxTimeS && n.length_s > 0.0 && n.length_s <= kMaxTimeS);
        FUZZ_CHECK(n.velocity >= 0.0f && n.velocity <= 1.0f);
    }
    for (const EventSpec& e : o.events) FUZZ_CHECK(e.time_s >= 0.0 && e.time_s <= kMaxTimeS && std::isfinite(e.value));
    if (o.command != Command::Render) return 0;
    const std::uint64_t frames = frame_at(default_seconds(o), o.rate);
    FUZZ_CHECK(frames >= 1);
    FUZZ_CHECK(static_cast<double>(frames) * 2.0 * (o.pcm16 ? 2.0 : 4.0) <= kMaxWavDataBytes);
    std::vector<TimedCmd> cmds = build_commands(o, P::init());
    for (std::size_t i = 1; i < cmds.size(); ++i) FUZZ_CHECK(cmds[i - 1].frame <= cmds[i].frame);
    for (TimedCmd& c : cmds) c.cmd.free_payload();
    return 0;
}
