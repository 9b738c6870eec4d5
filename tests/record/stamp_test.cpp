/*
 * Checks the text form of a time as used in file names. Fixed instants pin the exact format, and
 * the current time is then checked under a far-off local zone to show that the result stays in
 * UTC.
 */
#include "record/stamp.h"

#include <gtest/gtest.h>

#include <regex>

namespace tessaphon::record {
namespace {

struct StampCase {
    const char* name;
    std::time_t t;
    const char* expected;
};

class StampAt : public ::testing::TestWithParam<StampCase> {};

TEST_P(StampAt, FormatsUtcWithZeroPadding) { EXPECT_EQ(stamp_at(GetParam().t), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(Instants, StampAt,
                         ::testing::Values(StampCase{"Epoch", 0, "1970-01-01T00-00-00"},
                                           StampCase{"SingleDigitFields", 1741338301, "2025-03-07T09-05-01"},
                                           StampCase{"EndOfYear", 1767225599, "2025-12-31T23-59-59"},
                                           StampCase{"LeapDay", 1709210096, "2024-02-29T12-34-56"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Stamp, NowHasTheFixedShapeAndIgnoresTheLocalZone) {
    setenv("TZ", "Pacific/Kiritimati", 1);  // UTC+14: a local-time slip would change the day
    // Makes the C library take up the changed TZ; the second call does the same after it is
    // removed.
    tzset();
    const std::time_t before = std::time(nullptr);
    const std::string s = stamp();
    const std::time_t after = std::time(nullptr);
    unsetenv("TZ");
    tzset();
    EXPECT_TRUE(std::regex_match(s, std::regex(R"(\d{4}-\d{2}-\d{2}T\d{2}-\d{2}-\d{2})"))) << s;
    // The second may tick over between the calls, so the stamp may match the time taken before or
    // after it.
    EXPECT_TRUE(s == stamp_at(before) || s == stamp_at(after)) << s;
}

}  // namespace
}  // namespace tessaphon::record
