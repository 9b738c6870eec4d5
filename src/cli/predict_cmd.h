// tessaphon-render predict: the predicted spectrum lines of a patch, to compare with a render.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "bessel/predict.h"
#include "cli/cli_args.h"

namespace tessaphon::cli {

struct PredictOptions {
    Options patch_source;  // --preset / --code / --patch and --set, parsed as for "code"
    int note = 69;
    double rate = 48000.0;
};

// Arguments after "predict". Error text on failure.
std::variant<PredictOptions, std::string> parse_predict_args(std::span<const std::string_view> args);

// The table printed on standard output.
std::string predict_table(const SpectrumPrediction& prediction, int note, double f0, double rate);

// Runs the command: prints the table or one error line; returns the exit status.
int run_predict(std::span<const std::string_view> args);

inline constexpr std::string_view kPredictUsage =
    "  tessaphon-render predict [--preset NAME | --code CODE | --patch FILE.json] [--set key=value]...\n"
    "                           [--note N] [--rate HZ]\n"
    "      prints the lines the sustained note N (default A4) should sound: frequency, level in dB\n"
    "      relative to the strongest, and where each comes from (fm, am, alias)\n";

}  // namespace tessaphon::cli
