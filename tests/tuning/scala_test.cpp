// Scala scales and keyboard mappings: the key table they give, and one clear line for a bad file.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "tuning/scala.h"

namespace tessaphon {
namespace {

// Good Scala texts go through parse_scl, optionally parse_kbm, and then tuning_from, and the
// resulting key table is compared with frequencies worked out in the tests themselves. Each stage
// returns a variant holding either its result or an error, so the tests check which one is held
// before relying on it. Bad texts share one parameterised test that compares the error's line and
// part of its message. The last test goes through load_tuning with real files, where the path is
// put in front of the message.
constexpr const char* kNineteen = "! 19edo.scl\n!\n19 equal divisions of the octave\n 19\n!\n";

// The starting note is implied, so n lines cover degrees 1 to n and the last, 1200.000000, is the
// period. std::to_string writes six decimals; the point makes each line read as cents rather than
// as a ratio.
std::string edo_text(int n) {
    std::string s = std::string("! edo\n") + std::to_string(n) + " tone equal temperament\n" + std::to_string(n) + "\n";
    for (int i = 1; i <= n; ++i) s += std::to_string(1200.0 * i / n) + "\n";
    return s;
}

// A 7-note just major scale on the white keys: A4 (69, degree 5 = 5/3) at 440 Hz.
constexpr const char* kJustMajor = "Just major\n7\n9/8\n5/4\n4/3\n3/2\n5/3\n15/8\n2/1\n";
// Twelve entries repeat from key 60. Reference key 69 lies 9 keys higher, where entry 9 holds
// degree 5; the 7 before the entries is the degree that closes each repetition.
constexpr const char* kWhiteKeys =
    "! white keys\n12\n0\n127\n60\n69\n440.0\n7\n0\nx\n1\nx\n2\n3\nx\n4\nx\n5\nx\n6\n";

// The checks are EXPECT because ASSERT needs a void function. After a failed check std::get
// throws, which still ends the test. The message operands are evaluated only on failure, so
// reading ScalaError there is fine when parsing worked.
TuningTable table_of(const std::string& scl, const char* kbm = nullptr) {
    auto s = parse_scl(scl);
    EXPECT_TRUE(std::holds_alternative<Scale>(s)) << std::get<ScalaError>(s).message;
    KeyMapping m;
    if (kbm) {
        auto parsed = parse_kbm(kbm);
        EXPECT_TRUE(std::holds_alternative<KeyMapping>(parsed)) << std::get<ScalaError>(parsed).message;
        m = std::get<KeyMapping>(parsed);
    }
    auto t = tuning_from(std::get<Scale>(s), m);
    EXPECT_TRUE(std::holds_alternative<TuningTable>(t));
    return std::get<TuningTable>(t);
}

TEST(ScalaTable, TwelveEqualIsStandardTuning) {
    const TuningTable t = table_of(edo_text(12));
    // Comparing ratios gives low and high keys the same relative tolerance. It can be this tight
    // because 12-EDO steps are whole hundreds of cents, exact at six decimals.
    for (int k = 0; k < 128; ++k) EXPECT_NEAR(t.key_hz[k] / equal_tempered_hz(k), 1.0, 1e-12) << k;
    EXPECT_TRUE(t.is_equal_tempered());
}

TEST(ScalaTable, NineteenEqualStepsFromMiddleC) {
    (void)kNineteen;
    const TuningTable t = table_of(edo_text(19));
    for (int k = 0; k < 128; ++k)
        EXPECT_NEAR(1200.0 * std::log2(t.key_hz[k] / 261.6255653005986), (k - 60) * 1200.0 / 19.0, 1e-5) << k;  // cents written to 6 places
}

TEST(ScalaTable, JustScaleOnWhiteKeysLeavesBlackKeysUnmapped) {
    const TuningTable t = table_of(kJustMajor, kWhiteKeys);
    EXPECT_DOUBLE_EQ(t.key_hz[69], 440.0);
    EXPECT_NEAR(t.key_hz[60], 264.0, 1e-9);       // 440 / (5/3)
    EXPECT_NEAR(t.key_hz[64], 330.0, 1e-9);       // 264 x 5/4
    EXPECT_NEAR(t.key_hz[72], 528.0, 1e-9);       // next repetition: one formal octave (2/1) up
    EXPECT_NEAR(t.key_hz[59], 264.0 * 15.0 / 16.0, 1e-9);  // degree 6 of the repetition below
    // Key 73 is key 61 one repetition up, so gaps must recur every 12 keys.
    for (int k : {61, 63, 66, 68, 70, 73}) EXPECT_FALSE(t.mapped(k)) << k;
    EXPECT_EQ(t.hz(61.0), 0.0);
}

TEST(ScalaTable, FractionalNotesBendBetweenTunedKeys) {
    const TuningTable t = table_of(edo_text(19));
    // Half a step is 31.58 cents, so the bend is even in pitch. A straight line in hertz would
    // land about 0.29 cents higher and fail.
    EXPECT_NEAR(1200.0 * std::log2(t.hz(60.5) / t.key_hz[60]), 0.5 * 1200.0 / 19.0, 1e-5);
    EXPECT_NEAR(t.hz(60.0), t.key_hz[60], 0.0);
}

TEST(ScalaParse, RatiosCentsCommentsAndTrailingText) {
    // The last line, "2", has no point, so it is the ratio 2/1 and gives 1200 cents, not 2.
    auto s = parse_scl("!c\n  Mixed \r\n 3 notes\n100.0 cents\n 3/2 fifth\n2\n");
    ASSERT_TRUE(std::holds_alternative<Scale>(s));
    const Scale& scale = std::get<Scale>(s);
    EXPECT_EQ(scale.description, "Mixed");
    ASSERT_EQ(scale.cents.size(), 3u);
    EXPECT_DOUBLE_EQ(scale.cents[0], 100.0);
    EXPECT_NEAR(scale.cents[1], 701.955, 1e-3);
    EXPECT_DOUBLE_EQ(scale.cents[2], 1200.0);
}

// Malformed files: the line of the fault and a message that says what is wrong.
struct BadFile {
    // Becomes part of the test name, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    const char* scl;
    const char* kbm;  // null: the scale is at fault
    // Counted from 1 with comment lines included; 0 when the fault belongs to no single line. A
    // text that ends early reports the line after its last: four lines with a note missing give 5.
    std::size_t line;
    const char* says;
};

class ScalaMalformed : public ::testing::TestWithParam<BadFile> {};

TEST_P(ScalaMalformed, NamesTheLineAndTheFault) {
    const BadFile& b = GetParam();
    const auto err = [&]() -> ScalaError {
        if (!b.kbm) {
            auto s = parse_scl(b.scl);
            EXPECT_TRUE(std::holds_alternative<ScalaError>(s));
            return std::holds_alternative<ScalaError>(s) ? std::get<ScalaError>(s) : ScalaError{};
        }
        auto m = parse_kbm(b.kbm);
        if (std::holds_alternative<ScalaError>(m)) return std::get<ScalaError>(m);
        // Some mapping faults show only once the mapping meets the scale, so both stages can
        // supply the error. The scale text in such a row must itself parse, or std::get throws
        // here.
        auto t = tuning_from(std::get<Scale>(parse_scl(b.scl)), std::get<KeyMapping>(m));
        EXPECT_TRUE(std::holds_alternative<ScalaError>(t));
        return std::holds_alternative<ScalaError>(t) ? std::get<ScalaError>(t) : ScalaError{};
    }();
    EXPECT_EQ(err.line, b.line);
    EXPECT_NE(err.message.find(b.says), std::string::npos) << err.message;
}

INSTANTIATE_TEST_SUITE_P(
    Files, ScalaMalformed,
    ::testing::Values(
        BadFile{"Empty", "", nullptr, 0, "empty"},
        BadFile{"CountNotANumber", "d\nmany\n", nullptr, 2, "number of notes"},
        BadFile{"ZeroNotes", "d\n0\n", nullptr, 2, "number of notes"},
        BadFile{"TooFewNotes", "d\n3\n100.0\n200.0\n", nullptr, 5, "ends after 2 of 3"},
        BadFile{"NegativeRatio", "d\n2\n-3/2\n2/1\n", nullptr, 3, "pitch"},
        BadFile{"ZeroDenominator", "d\n1\n3/0\n", nullptr, 3, "pitch"},
        BadFile{"Garbage", "d\n1\n!x\nhello\n", nullptr, 4, "pitch"},
        BadFile{"PeriodNotAbove", "d\n1\n-100.0\n", nullptr, 3, "period"},
        BadFile{"KbmKeyOutOfRange", "d\n1\n2/1\n", "0\n0\n200\n", 3, "last key"},
        BadFile{"KbmBadFrequency", "d\n1\n2/1\n", "0\n0\n127\n60\n69\nnan\n", 6, "reference frequency"},
        BadFile{"KbmTooManyEntries", "d\n1\n2/1\n", "1\n0\n127\n60\n60\n440.0\n1\n0\n0\n", 9, "more mapping entries"},
        BadFile{"KbmDegreeBeyondScale", "d\n1\n2/1\n", "1\n0\n127\n60\n60\n440.0\n1\n5\n", 0, "degree 5"},
        BadFile{"KbmReferenceUnmapped", "d\n1\n2/1\n", "2\n0\n127\n60\n61\n440.0\n1\n0\nx\n", 0, "not mapped"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ScalaLoad, ErrorIsOneLineWithFileAndLine) {
    const auto dir = std::filesystem::temp_directory_path() / ("tessaphon-scala-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string bad = (dir / "bad.scl").string();
    // The temporary stream closes at the end of the statement, so the text is on disk before
    // load_tuning opens it.
    std::ofstream(bad) << "Bad scale\n2\n100.0\nseven\n";
    auto r = load_tuning(bad);
    ASSERT_TRUE(std::holds_alternative<std::string>(r));
    // rfind with position 0 matches only at the start, so the message must begin with the full
    // path and line.
    EXPECT_EQ(std::get<std::string>(r).rfind(bad + ":4: ", 0), 0u) << std::get<std::string>(r);
    EXPECT_EQ(std::get<std::string>(r).find('\n'), std::string::npos);

    auto missing = load_tuning((dir / "none.scl").string());
    ASSERT_TRUE(std::holds_alternative<std::string>(missing));
    EXPECT_NE(std::get<std::string>(missing).find("none.scl: cannot be read"), std::string::npos);

    const std::string good = (dir / "good.scl").string();
    std::ofstream(good) << "\n1\n2/1\n";  // no description: the file name stands in
    auto ok = load_tuning(good);
    ASSERT_TRUE(std::holds_alternative<LoadedTuning>(ok));
    EXPECT_EQ(std::get<LoadedTuning>(ok).description, "good.scl");
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tessaphon
