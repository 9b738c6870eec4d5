// The control table against the parameter catalogue, its lookups and its curves.
#include "ui/panels/control_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>
#include <string>

namespace tessaphon::ui {
namespace {

// The control table is compared with the parameter catalogue in both directions: each catalogue
// key must have its row, and each row must repeat its catalogue entry's range, default and
// options. Parameterised tests run once per row, or once per continuous row for the curves, and
// are named after the row's key. Hand-written samples then pin screen fields that the catalogue
// comparison does not cover. The last tests call the lookups and the curve functions directly,
// with ties, unknown keys and inputs outside the range.
TEST(ControlSpecTable, EveryCatalogueKeyButTextKeysHasExactlyOneRow) {
    ASSERT_EQ(knob_specs().size(), kKnobSpecCount);
    for (const CatalogueRow& cat : DEFAULTS) {
        // Counting instead of searching catches a duplicated row as well as a missing one.
        const auto rows = std::count_if(knob_specs().begin(), knob_specs().end(),
                                        [&](const KnobSpec& s) { return s.key == cat.name; });
        const bool on_screen = cat.key != Key::algoGraph && cat.key != Key::seqPat;
        EXPECT_EQ(rows, on_screen ? 1 : 0) << cat.name;
    }
}

TEST(ControlSpecTable, SectionsAreContiguousInDrawingOrder) {
    const std::vector<std::string_view> expected = {
        "car", "voice", "fm", "am", "env", "lfo", "lfo2", "flt", "char", "cho", "dly", "verb", "pump", "io",
        "arp", "seq", "clock", "bounce", "head", "vol", "fmalgo", "op1", "op2", "op3", "op4", "op5", "op6"};
    // A name is added whenever the section changes, so a section split in two shows up twice: rows
    // car, voice, car would give three names and fail.
    std::vector<std::string_view> seen;
    for (const KnobSpec& s : knob_specs())
        if (seen.empty() || seen.back() != s.section) seen.push_back(s.section);
    EXPECT_EQ(seen, expected);

    // Together with the section check in the loop, a total equal to the table size shows that no
    // row is left out of its section's span.
    std::size_t total = 0;
    for (std::string_view section : expected) {
        const auto rows = section_specs(section);
        total += rows.size();
        for (const KnobSpec& s : rows) EXPECT_EQ(s.section, section);
    }
    EXPECT_EQ(total, kKnobSpecCount);

    const auto car = section_specs("car");
    ASSERT_EQ(car.size(), 4u);
    EXPECT_EQ(car[0].key, "carrierWave");
    EXPECT_EQ(car[3].key, "pitchDec");
    EXPECT_TRUE(section_specs("nowhere").empty());
}

// Every row, checked against its catalogue entry.
class ControlSpecRow : public ::testing::TestWithParam<std::size_t> {
protected:
    const KnobSpec& spec() const { return knob_specs()[GetParam()]; }
};

TEST_P(ControlSpecRow, AgreesWithTheCatalogue) {
    const KnobSpec& s = spec();
    // The row is looked up by its id and then compared by name, so a row whose id and key point at
    // different parameters fails here.
    const CatalogueRow& cat = catalogue_row(s.id);
    EXPECT_EQ(s.key, cat.name);
    EXPECT_FALSE(s.label.empty());
    EXPECT_TRUE(std::none_of(s.label.begin(), s.label.end(), [](char c) { return std::islower(c); })) << s.label;

    // Continuous rows are fully checked inside this block and return at its end; everything after
    // it applies to choice rows only.
    if (s.is_continuous()) {
        ASSERT_EQ(cat.accept, Accept::range);
        EXPECT_EQ(s.lo, cat.lo);
        EXPECT_EQ(s.hi, cat.hi);
        EXPECT_LT(s.lo, s.hi);
        EXPECT_EQ(s.reset, cat.num_default) << "double-click must restore the default patch value";
        EXPECT_GE(s.reset, s.lo);
        EXPECT_LE(s.reset, s.hi);
        EXPECT_LE(s.fmt, 10);
        EXPECT_FALSE(s.help.empty());
        // A tooltip says what the knob does to the sound, not its name again.
        EXPECT_NE(s.help, s.label) << s.key;
        // An exponential curve works with the ratio hi / lo and with logarithms, so a lower end of
        // zero or below has no usable value.
        if (s.curve == Curve::exponential) {
            EXPECT_GT(s.lo, 0.0);
        }
        // Zero must lie strictly inside the range, or a bipolar knob would have no centre to swing
        // around.
        if (s.bipolar) {
            EXPECT_LT(s.lo, 0.0);
            EXPECT_GT(s.hi, 0.0);
        }
        EXPECT_TRUE(s.options.empty());
        EXPECT_TRUE(s.option_labels.empty());
        return;
    }

    ASSERT_TRUE(cat.accept == Accept::num_choice || cat.accept == Accept::str_choice);
    ASSERT_EQ(s.options.size(), s.option_labels.size());
    // A catalogue entry offers either numbers or texts, so one list is empty and the sum is the
    // length of the other. The two loops below both start at option 0 and rely on this.
    ASSERT_EQ(s.options.size(), cat.num_choices.size() + cat.str_choices.size());
    ASSERT_GE(s.options.size(), 2u);
    for (std::size_t i = 0; i < cat.num_choices.size(); ++i) EXPECT_EQ(s.options[i], PVal(cat.num_choices[i]));
    for (std::size_t i = 0; i < cat.str_choices.size(); ++i)
        EXPECT_EQ(s.options[i], PVal(std::string(cat.str_choices[i])));
    // The default is built in the catalogue's own kind because option_index tells types apart: the
    // text "3" does not match the number 3.
    const PVal def = cat.kind == Kind::number ? PVal(cat.num_default) : PVal(std::string(cat.str_default));
    EXPECT_TRUE(option_index(s, def).has_value()) << "default must be one of the options";
    // A set drops repeats, so equal sizes mean no two options of a control show the same label.
    EXPECT_EQ(std::set<std::string_view>(s.option_labels.begin(), s.option_labels.end()).size(),
              s.option_labels.size());
}

// Through the curve and back lands where it started; the ends map to the ends.
class ContinuousRow : public ControlSpecRow {};

TEST_P(ContinuousRow, CurveRoundTripsAndEndpoints) {
    const KnobSpec& s = spec();
    EXPECT_DOUBLE_EQ(knob_value(s, 0.0), s.lo);
    EXPECT_DOUBLE_EQ(knob_value(s, 1.0), s.hi);
    EXPECT_DOUBLE_EQ(knob_norm(s, s.lo), 0.0);
    EXPECT_DOUBLE_EQ(knob_norm(s, s.hi), 1.0);
    for (double p : {0.0, 0.013, 0.25, 0.5, 0.77, 1.0}) EXPECT_NEAR(knob_norm(s, knob_value(s, p)), p, 1e-12);
    // The tolerance grows with the range, since rounding does too: for cutoff, 40 to 18000, it is
    // about 1.8e-8.
    EXPECT_NEAR(knob_value(s, knob_norm(s, s.reset)), s.reset, 1e-12 * (s.hi - s.lo));
    EXPECT_DOUBLE_EQ(knob_cc_value(s, 0), s.lo);
    EXPECT_DOUBLE_EQ(knob_cc_value(s, 127), s.hi);
    // Controller values divide by 127, not 128, so 127 reaches the very top. The cost is that 64
    // sits at 0.504 of the travel, not at its exact middle.
    EXPECT_DOUBLE_EQ(knob_cc_value(s, 64), knob_value(s, 64.0 / 127.0));
    // Travel is monotonic: more travel never lowers the value.
    double prev = s.lo;
    // The comparison is strict and starts from the lower end, so each of the 127 steps must move
    // the value; a flat stretch fails as well as a fall.
    for (int v = 1; v <= 127; ++v) {
        const double x = knob_cc_value(s, static_cast<std::uint8_t>(v));
        EXPECT_GT(x, prev) << "controller " << v;
        prev = x;
    }
}

// GoogleTest needs names that are unique and free of punctuation; the keys serve, and a failure
// then names its row.
std::string row_name(const ::testing::TestParamInfo<std::size_t>& info) {
    return std::string(knob_specs()[info.param].key);
}

// Choice rows have no lower and upper end to travel between, so the curve test must not receive
// them.
std::vector<std::size_t> continuous_rows() {
    std::vector<std::size_t> rows;
    for (std::size_t i = 0; i < knob_specs().size(); ++i)
        if (knob_specs()[i].is_continuous()) rows.push_back(i);
    return rows;
}

// Range leaves out its end value, so the indices run from 0 to kKnobSpecCount - 1.
INSTANTIATE_TEST_SUITE_P(AllRows, ControlSpecRow, ::testing::Range<std::size_t>(0, kKnobSpecCount), row_name);
INSTANTIATE_TEST_SUITE_P(Knobs, ContinuousRow, ::testing::ValuesIn(continuous_rows()), row_name);

// A few rows in full, to catch a row wired to the wrong key or flag.
TEST(ControlSpecTable, SampleRowsCarryTheirScreenFields) {
    const KnobSpec* cutoff = knob_spec("cutoff");
    // ASSERT, not EXPECT: a missing row has to end the test before the pointer is followed.
    ASSERT_NE(cutoff, nullptr);
    EXPECT_EQ(cutoff->section, "flt");
    EXPECT_EQ(cutoff->label, "CUTOFF");
    EXPECT_EQ(cutoff->lo, 40);
    EXPECT_EQ(cutoff->hi, 18000);
    EXPECT_EQ(cutoff->reset, 12000);
    EXPECT_EQ(cutoff->fmt_kind(), FmtKind::frequency);
    EXPECT_EQ(cutoff->curve, Curve::exponential);
    EXPECT_FALSE(cutoff->bipolar);
    EXPECT_FALSE(cutoff->compact);
    EXPECT_EQ(cutoff->help, "Frequency above which the low-pass filter cuts, in hertz");

    const KnobSpec* glide = knob_spec("glide");
    ASSERT_NE(glide, nullptr);
    EXPECT_EQ(glide->curve, Curve::squared);
    EXPECT_EQ(glide->fmt_kind(), FmtKind::time);

    const KnobSpec* env = knob_spec("fltEnvAmt");
    ASSERT_NE(env, nullptr);
    EXPECT_TRUE(env->bipolar);
    EXPECT_EQ(env->fmt_kind(), FmtKind::cents);
    EXPECT_EQ(env->help, "Filter envelope amount in cents");

    const KnobSpec* tempo = knob_spec("arpBpm");
    ASSERT_NE(tempo, nullptr);
    EXPECT_EQ(tempo->section, "clock");
    EXPECT_EQ(tempo->label, "TEMPO");
    EXPECT_TRUE(tempo->compact);
    EXPECT_EQ(tempo->fmt_kind(), FmtKind::tempo);
    // Ties format and reset value together: 120 with the tempo format must read "120 BPM".
    EXPECT_EQ(Fmt::format(tempo->fmt_kind(), tempo->reset), "120 BPM");

    EXPECT_EQ(knob_spec("tilt")->fmt_kind(), FmtKind::level);
    EXPECT_EQ(knob_spec("uni")->fmt_kind(), FmtKind::count);
    EXPECT_EQ(knob_spec("amDepth")->help, "AM depth, 200 percent is ring modulation");
    EXPECT_TRUE(knob_spec("micLevel")->compact);

    const KnobSpec* algo = knob_spec("algo");
    ASSERT_NE(algo, nullptr);
    EXPECT_EQ(algo->section, "fmalgo");
    EXPECT_EQ(algo->options.front(), PVal(1.0));
    EXPECT_EQ(algo->option_labels, (std::vector<std::string_view>{"STACK", "STACK+1", "PAIRS", "BRANCH", "FAN",
                                                                  "ORGAN"}));
    const KnobSpec* wave2 = knob_spec("lfo2Wave");
    ASSERT_NE(wave2, nullptr);
    // Options and labels are parallel lists, so the index found for a stored value also picks its
    // label. A label out of order would show the wrong name for a correct value.
    EXPECT_EQ(wave2->option_labels[*option_index(*wave2, PVal(std::string("sh")))], "S&H");
    const KnobSpec* flt = knob_spec("fltType");
    ASSERT_NE(flt, nullptr);
    EXPECT_EQ(flt->option_labels[*option_index(*flt, PVal(std::string("lowpass")))], "LP12");
    EXPECT_EQ(knob_spec("mode")->option_labels.back(), "FM+AM");
}

TEST(ControlSpecLookup, VariantFiltersAndUnknownKeys) {
    // knob_spec finds rows of both sorts, knob_spec_ext only continuous ones and choice_spec only
    // choices. Comparing pointers also shows that they return the same table row, not a copy.
    EXPECT_EQ(knob_spec_ext("cutoff"), knob_spec("cutoff"));
    EXPECT_EQ(knob_spec_ext("fltType"), nullptr);
    EXPECT_EQ(knob_spec_ext("algo"), nullptr);
    EXPECT_EQ(choice_spec("fltType"), knob_spec("fltType"));
    EXPECT_EQ(choice_spec("cutoff"), nullptr);
    // Keys match exactly: a capital letter or a trailing space is enough to miss. The two text
    // keys exist in the catalogue but have no row, so they are unknown here too.
    for (std::string_view unknown : {"", "algoGraph", "seqPat", "Cutoff", "cutoff "}) {
        EXPECT_EQ(knob_spec(unknown), nullptr) << unknown;
        EXPECT_EQ(knob_spec_ext(unknown), nullptr) << unknown;
        EXPECT_EQ(choice_spec(unknown), nullptr) << unknown;
    }
}

TEST(ControlSpecLookup, OptionIndexAndNearestNumericOption) {
    const KnobSpec& oct = *choice_spec("arpOct");
    // The result is a position, not a value: 3 is the third option, hence index 2. Only exact
    // matches count, so 2.5 finds nothing here although nearest_num_option accepts it.
    EXPECT_EQ(option_index(oct, PVal(3.0)), 2u);
    EXPECT_EQ(option_index(oct, PVal(std::string("3"))), std::nullopt);
    EXPECT_EQ(option_index(oct, PVal(2.5)), std::nullopt);
    EXPECT_EQ(nearest_num_option(oct, 2.5), 2.0);  // tie: the earlier option
    EXPECT_EQ(nearest_num_option(oct, 99), 4.0);
    EXPECT_EQ(nearest_num_option(*choice_spec("bounceBars"), 3), 2.0);
    EXPECT_EQ(nearest_num_option(*choice_spec("algo"), 3.4), 3.0);
    EXPECT_EQ(nearest_num_option(*choice_spec("seqLen"), 13), 16.0);
    // This control's options are texts, so there is no numeric distance to compare and the result
    // is empty.
    EXPECT_EQ(nearest_num_option(*choice_spec("dlySync"), 1), std::nullopt);
}

TEST(KnobCurve, MidTravelFollowsTheCurveShape) {
    // Linear: halfway in value. Exponential: the geometric mean. Squared: a quarter of the range.
    EXPECT_DOUBLE_EQ(curve_value(Curve::linear, -4800, 4800, 0.5), 0.0);
    // The geometric mean is about 848.5, far below the linear midpoint of 9020, which gives low
    // frequencies more of the knob's travel.
    EXPECT_NEAR(curve_value(Curve::exponential, 40, 18000, 0.5), std::sqrt(40.0 * 18000.0), 1e-9);
    EXPECT_NEAR(curve_value(Curve::squared, 0, 0.8, 0.5), 0.2, 1e-15);
    EXPECT_NEAR(curve_norm(Curve::squared, 0, 0.8, 0.2), 0.5, 1e-15);
    // The inverse in numbers: 400 / 40 = 10 and 18000 / 40 = 450, so 400 sits at ln 10 / ln 450,
    // about 0.377 of the travel.
    EXPECT_NEAR(curve_norm(Curve::exponential, 40, 18000, 400), std::log(10.0) / std::log(450.0), 1e-15);
}

TEST(KnobCurve, OutOfRangeAndNonFiniteInputsAreClamped) {
    for (Curve c : {Curve::linear, Curve::exponential, Curve::squared}) {
        // Adds the curve's number to any failure message, as the same lines run for all three
        // curves.
        SCOPED_TRACE(static_cast<int>(c));
        EXPECT_EQ(curve_norm(c, 0.25, 12, 100), 1.0);
        EXPECT_EQ(curve_norm(c, 0.25, 12, 0.1), 0.0);
        EXPECT_EQ(curve_norm(c, 0.25, 12, std::nan("")), 0.0);
        EXPECT_EQ(curve_value(c, 0.25, 12, 1.5), 12.0);
        EXPECT_EQ(curve_value(c, 0.25, 12, -0.5), 0.25);
        EXPECT_EQ(curve_value(c, 0.25, 12, std::nan("")), 0.25);
        // Infinity counts as not a number to clamp, so it goes to the lower end like NaN, while a
        // finite 1.5 goes to the upper end.
        EXPECT_EQ(curve_value(c, 0.25, 12, INFINITY), 0.25);
    }
    // A zero or negative value on an exponential knob sits at the bottom, not NaN.
    EXPECT_EQ(curve_norm(Curve::exponential, 0.1, 2000, 0), 0.0);
    EXPECT_EQ(curve_norm(Curve::exponential, 0.1, 2000, -3), 0.0);
}

}  // namespace
}  // namespace tessaphon::ui
