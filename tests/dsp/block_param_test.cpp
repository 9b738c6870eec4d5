// BlockParam: one read per block where the parameter holds still, and the very values per-sample
// reads give everywhere (bit for bit), whatever the automation does inside the block.
#include "dsp/fx/block_param.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace tessaphon {
namespace {

constexpr double kDt = 1.0 / 48000.0;
constexpr std::size_t kFrames = 128;

struct SteadyCase {
    const char* name;
    std::function<void(Param&)> automate;  // events on a Param starting at 0.5
    double block_start;                   // seconds
    bool steady;                          // whether the block may be read once
};

class BlockParamReads : public ::testing::TestWithParam<SteadyCase> {};

TEST_P(BlockParamReads, SameValuesAsPerSampleReads) {
    const SteadyCase& c = GetParam();
    Param blocked(0.5), reference(0.5);
    c.automate(blocked);
    c.automate(reference);
    const double t0 = c.block_start;
    const double t_last = t0 + static_cast<double>(kFrames - 1) * kDt;
    BlockParam reads;
    reads.begin(blocked, t0, t_last);
    EXPECT_EQ(reads.steady(), c.steady);
    for (std::size_t i = 0; i < kFrames; ++i) {
        const double t = t0 + static_cast<double>(i) * kDt;
        ASSERT_EQ(reads.at(blocked, t), reference.value_at(t)) << "frame " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Automation, BlockParamReads,
    ::testing::Values(
        SteadyCase{"untouched", [](Param&) {}, 1.0, true},
        SteadyCase{"set_value_before", [](Param& p) { p.set_value_at(0.9, 0.2); }, 1.0, true},
        SteadyCase{"set_value_inside", [](Param& p) { p.set_value_at(0.9, 1.0 + 50 * kDt); }, 1.0, false},
        SteadyCase{"set_value_at_last_frame", [](Param& p) { p.set_value_at(0.9, 1.0 + 127 * kDt); }, 1.0, false},
        SteadyCase{"set_value_just_after", [](Param& p) { p.set_value_at(0.9, 1.0 + 128 * kDt); }, 1.0, true},
        SteadyCase{"target_gliding", [](Param& p) { p.set_target_at(0.1, 0.99, 0.02); }, 1.0, false},
        SteadyCase{"target_settled", [](Param& p) { p.set_target_at(0.1, 0.0, 0.02); }, 1.0, true},
        SteadyCase{"target_jump", [](Param& p) { p.set_target_at(0.1, 0.99, 0.0); }, 1.0, true},
        SteadyCase{"ramp_running", [](Param& p) {
                       p.set_value_at(0.2, 0.9);
                       p.linear_ramp_to(0.8, 1.5);
                   }, 1.0, false},
        SteadyCase{"ramp_finished", [](Param& p) {
                       p.set_value_at(0.2, 0.1);
                       p.linear_ramp_to(0.8, 0.5);
                   }, 1.0, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Reads outside the block the reads were begun for go to the parameter itself.
TEST(BlockParam, TimesOutsideTheBlockReadTheParameter) {
    Param p(0.5);
    p.set_value_at(0.9, 2.0);
    BlockParam reads;
    reads.begin(p, 1.0, 1.0 + 127 * kDt);
    ASSERT_TRUE(reads.steady());
    EXPECT_EQ(reads.at(p, 2.0), 0.9);
}

}  // namespace
}  // namespace tessaphon
