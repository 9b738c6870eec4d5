// tessaphon-render: offline rendering and patch-code tool over the same engine as the app.
#include <cstdio>
#include <exception>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cli/cli_args.h"
#include "cli/describe_cmd.h"
#include "cli/match_cmd.h"
#include "cli/patch_source.h"
#include "cli/predict_cmd.h"
#include "cli/render_plan.h"
#include "cli/signal_cleanup.h"
#include "cli/tuning_option.h"
#include "cli/wav_file.h"
#include "state/codes.h"
#include "state/presets.h"
#include "tessaphon_version.h"

using namespace tessaphon;
using namespace tessaphon::cli;

namespace {

// One line on standard error. Messages quote user input with quoted(); this keeps any
// line break that slipped through from splitting the line.
int fail(std::string message, int status = 1) {
    for (char& c : message)
        if (c == '\n' || c == '\r') c = ' ';
    std::fprintf(stderr, "tessaphon-render: %s\n", message.c_str());
    return status;
}

int render(const Options& o, const P& patch) {
    // The tuning files are read before the output file is made: a bad scale leaves nothing behind.
    auto tuning = load_tuning_option(o);
    if (auto* err = std::get_if<std::string>(&tuning)) return fail(*err);
    // Everything that needs memory comes first: running out of it then leaves no file behind.
    PerformanceRender performance(o, patch, std::get<std::optional<TuningTable>>(tuning));
    std::vector<float> chunk(2 * 8192);
    auto file = WavFile::create(o.out, static_cast<int>(o.rate), o.pcm16);
    if (auto* err = std::get_if<std::string>(&file)) return fail(*err);
    WavFile& wav = std::get<WavFile>(file);
    while (const std::size_t frames = performance.next(chunk))
        if (auto err = wav.write(std::span<const float>(chunk).first(2 * frames))) return fail(cli::quoted(o.out) + ": " + *err);
    if (auto err = wav.commit()) return fail(cli::quoted(o.out) + ": " + *err);
    return 0;
}

int run(const Options& o) {
    if (o.command == Command::Help) {
        std::fputs(std::string(usage()).c_str(), stdout);
        std::fputs(kPredictUsage.data(), stdout);
        std::fputs(kMatchUsage.data(), stdout);
        return 0;
    }
    if (o.command == Command::Version) {
        std::printf("tessaphon-render %s\n", kTessaphonVersion);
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
    return render(o, lp.patch);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string_view> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "predict") return run_predict(std::span(args).subspan(1));
    if (!args.empty() && args[0] == "match") return run_match(std::span(args).subspan(1));
    auto parsed = parse_args(args);
    if (auto* err = std::get_if<std::string>(&parsed)) return fail(*err, 2);
    install_signal_cleanup();
    try {
        return run(std::get<Options>(parsed));
    } catch (const std::bad_alloc&) {
        // The output file (if any) was removed on the way out; an existing one is untouched.
        return fail("out of memory: close other programs, or render fewer seconds or at a lower --rate, and try again");
    } catch (const std::exception& e) {
        // Out of memory and the like: the output file (if any) was removed on the way out.
        return fail(std::string("failed: ") + e.what());
    }
}
