// tessaphon-render predict: its arguments and the printed table.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cli/patch_source.h"
#include "cli/predict_cmd.h"

namespace tessaphon::cli {
namespace {

// Checks the predict command from both ends: the argument parser, which gives back either a
// PredictOptions or one line of error text, and the table printed from a spectrum prediction. The
// parse helper lets a test write its arguments as a brace list. The table test loads its patch
// with load_patch, predicts the spectrum at 440 Hz and searches the printed text.
std::variant<PredictOptions, std::string> parse(std::vector<std::string_view> args) {
    return parse_predict_args(args);
}

TEST(PredictCommand, ReadsTheNoteTheRateAndThePatchSource) {
    const auto r = parse({"--preset", "Init Patch", "--note", "A5", "--set", "lvl2=80", "--rate", "44100"});
    ASSERT_TRUE(std::holds_alternative<PredictOptions>(r)) << std::get<std::string>(r);
    const PredictOptions& o = std::get<PredictOptions>(r);
    // A4 is MIDI note 69, so A5 is 69 + 12 = 81.
    EXPECT_EQ(o.note, 81);
    EXPECT_EQ(o.rate, 44100.0);
    EXPECT_EQ(o.patch_source.source, Source::Preset);
    ASSERT_EQ(o.patch_source.sets.size(), 1u);
    EXPECT_EQ(o.patch_source.sets[0].first, "lvl2");
}

TEST(PredictCommand, RejectsBadArgumentsWithOneLine) {
    // std::get throws when the variant holds options instead, so a bad argument that is accepted
    // fails the test too.
    EXPECT_EQ(std::get<std::string>(parse({"--note", "H2"})),
              "bad --note \"H2\" (expected a MIDI number 0..127 or a name like A4)");
    EXPECT_EQ(std::get<std::string>(parse({"--rate", "100"})), "bad --rate \"100\" (expected 8000..384000)");
    EXPECT_EQ(std::get<std::string>(parse({"--notes", "C4@0+1"})),
              "option \"--notes\" does not apply to predict; see --help");
    EXPECT_EQ(std::get<std::string>(parse({"--note"})), "option \"--note\" needs a value");
}

TEST(PredictCommand, PrintsFrequencyLevelAndOrigin) {
    Options o;
    o.command = Command::Code;
    // A ratio of 2 puts the modulator at 880 Hz for a 440 Hz note, so the upper sideband lies at
    // 440 + 880 = 1320 Hz.
    o.sets = {{"mode", "am"}, {"amTrack", "ratio"}, {"amRatio", "2"}, {"amDepth", "100"}, {"cutoff", "18000"}};
    const auto loaded = load_patch(o);
    ASSERT_TRUE(std::holds_alternative<LoadedPatch>(loaded));
    const SpectrumPrediction p = predict_spectrum(std::get<LoadedPatch>(loaded).patch, 440.0);
    const std::string table = predict_table(p, 69, 440.0, 48000.0);
    EXPECT_EQ(table.substr(0, table.find('\n')), "# note 69 (440.00 Hz) at 48000 Hz, the sustained sound");
    EXPECT_NE(table.find("        440.00      0.00  am\n"), std::string::npos) << table;
    EXPECT_NE(table.find("       1320.00     -6.9"), std::string::npos) << table;

    SpectrumPrediction hidden;
    // With a reason set, the printer must give that reason in words.
    hidden.reason = "feedback on";
    EXPECT_NE(predict_table(hidden, 60, 261.63, 48000.0).find("prediction hidden: feedback on\n"), std::string::npos);
}

}  // namespace
}  // namespace tessaphon::cli
