// tessaphon-render predict: parse, load the patch as "code" does, predict, print.
#include "cli/predict_cmd.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

#include "cli/patch_source.h"

namespace tessaphon::cli {

// Prints the predicted spectrum of one sustained note. parse_predict_args keeps --note and --rate
// for itself and passes the other arguments to the shared parser as if they belonged to the code
// command, then rewords its errors to name predict. run_predict loads that patch, turns the note
// into a frequency and asks predict_spectrum for the lines, which predict_table formats as text.
// Bad arguments end with status 2, a patch that cannot be loaded with 1.
std::variant<PredictOptions, std::string> parse_predict_args(std::span<const std::string_view> args) {
    PredictOptions out;
    // Seeded with the command word, which parse_args expects ahead of the options.
    std::vector<std::string_view> rest{"code"};
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view a = args[i];
        if (a != "--note" && a != "--rate") {
            // Stopped here because the shared parser is told the command is code, where a name has
            // a use.
            if (a == "--name") return "option " + quoted(a) + " does not apply to predict; see --help";
            rest.push_back(a);
            continue;
        }
        if (i + 1 >= args.size()) return "option " + quoted(a) + " needs a value";
        const std::string_view v = args[++i];
        if (a == "--note") {
            const auto note = parse_note_name(v);
            if (!note) return "bad --note " + quoted(v) + " (expected a MIDI number 0..127 or a name like A4)";
            out.note = *note;
        } else {
            double r = 0.0;
            const auto res = std::from_chars(v.data(), v.data() + v.size(), r);
            // The range is written as a negated "inside" test so that NaN, which fails every
            // comparison, is refused too.
            if (res.ec != std::errc() || res.ptr != v.data() + v.size() || !(r >= 8000.0 && r <= 384000.0))
                return "bad --rate " + quoted(v) + " (expected 8000..384000)";
            out.rate = r;
        }
    }
    auto parsed = parse_args(rest);
    if (auto* err = std::get_if<std::string>(&parsed)) {
        // The shared parser names the command it was given; this one is predict.
        std::string text = *err;
        // The lengths 9 and 8 count the leading space of each phrase and must change with it.
        if (const auto at = text.find(" for code"); at != std::string::npos) text.replace(at, 9, " for predict");
        if (const auto at = text.find(" to code"); at != std::string::npos) text.replace(at, 8, " to predict");
        return text;
    }
    out.patch_source = std::get<Options>(parsed);
    return out;
}

// The order of the early returns matters: a reason means the prediction is withheld, and only
// without one does an empty list mean silence. bars, kinds and aliases are read with one index, so
// they must run in parallel.
std::string predict_table(const SpectrumPrediction& p, int note, double f0, double rate) {
    char line[160];
    std::string out;
    std::snprintf(line, sizeof line, "# note %d (%.2f Hz) at %.0f Hz, the sustained sound\n", note, f0, rate);
    out += line;
    if (!p.reason.empty()) return out + "prediction hidden: " + p.reason + "\n";
    if (p.bars.empty()) return out + "silent\n";
    out += "# frequency_hz  level_db  from\n";
    for (std::size_t i = 0; i < p.bars.size(); ++i) {
        const auto [f, a] = p.bars[i];
        const char* from = p.kinds[i] ? "am" : "fm";
        // Turns amplitude into decibels: 1 gives 0.00 and 0.5 gives -6.02. An amplitude of 0 would
        // print as minus infinity.
        std::snprintf(line, sizeof line, "%14.2f  %8.2f  %s%s\n", f, 20.0 * std::log10(a), from,
                      p.aliases[i] ? " alias" : "");
        out += line;
    }
    return out;
}

int run_predict(std::span<const std::string_view> args) {
    auto parsed = parse_predict_args(args);
    if (auto* err = std::get_if<std::string>(&parsed)) {
        std::fprintf(stderr, "tessaphon-render: %s\n", err->c_str());
        return 2;
    }
    const PredictOptions& o = std::get<PredictOptions>(parsed);
    // The shared parser can answer with Help even though it was given code, so this is checked
    // before a patch is loaded.
    if (o.patch_source.command == Command::Help) {
        std::fputs(kPredictUsage.data(), stdout);
        return 0;
    }
    auto loaded = load_patch(o.patch_source);
    if (auto* err = std::get_if<std::string>(&loaded)) {
        std::fprintf(stderr, "tessaphon-render: %s\n", err->c_str());
        return 1;
    }
    // Equal temperament from A4: note 69 gives 440 Hz, 81 gives 880 and 60 about 261.63. Dividing
    // by 12.0 keeps the fraction; whole-number division would turn -9/12 into 0 and make note 60
    // sound as 440.
    const double f0 = 440.0 * std::exp2((o.note - 69) / 12.0);
    const SpectrumPrediction p = predict_spectrum(std::get<LoadedPatch>(loaded).patch, f0, o.rate);
    std::fputs(predict_table(p, o.note, f0, o.rate).c_str(), stdout);
    return 0;
}

}  // namespace tessaphon::cli
