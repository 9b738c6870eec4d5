// tessaphon-render: offline rendering and patch-code tool over the same engine as the app.
#include <cstdio>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cli/cli_args.h"
#include "cli/describe_cmd.h"
#include "cli/patch_source.h"
#include "cli/render_plan.h"
#include "cli/wav_file.h"
#include "state/codes.h"
#include "state/presets.h"

using namespace tessaphon;
using namespace tessaphon::cli;

namespace {

int fail(const std::string& message, int status = 1) {
    std::fprintf(stderr, "tessaphon-render: %s\n", message.c_str());
    return status;
}

int run(const Options& o) {
    if (o.command == Command::Help) {
        std::fputs(std::string(usage()).c_str(), stdout);
        return 0;
    }
    if (o.command == Command::Presets) {
        for (const Preset& p : PRESETS) std::printf("%.*s\n", static_cast<int>(p.name.size()), p.name.data());
        return 0;
    }
    if (o.command == Command::Describe) {
        auto text = describe_output(o);
        if (text.index() == 1) return fail(std::get<1>(text));
        std::fputs(std::get<0>(text).c_str(), stdout);
        return 0;
    }
    auto loaded = load_patch(o);
    if (auto* err = std::get_if<std::string>(&loaded)) return fail(*err);
    const LoadedPatch& lp = std::get<LoadedPatch>(loaded);
    if (o.command == Command::Code) {
        const std::string code = patch_to_code(lp.patch, o.name ? *o.name : lp.name);
        std::printf("%s\n", code.c_str());
        return 0;
    }
    auto file = WavFile::create(o.out, static_cast<int>(o.rate), o.pcm16);
    if (auto* err = std::get_if<std::string>(&file)) return fail(*err);
    const std::vector<float> audio = render_performance(o, lp.patch);
    WavFile& wav = std::get<WavFile>(file);
    if (auto err = wav.write(audio)) return fail("\"" + o.out + "\": " + *err);
    if (auto err = wav.close()) return fail("\"" + o.out + "\": " + *err);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string_view> args(argv + 1, argv + argc);
    auto parsed = parse_args(args);
    if (auto* err = std::get_if<std::string>(&parsed)) return fail(*err, 2);
    return run(std::get<Options>(parsed));
}
