/*
 * Runs the describe command from argument list to output text and compares it with
 * describe_current on a patch built directly through the state functions. Parse errors and
 * describe errors come back through one helper, so the tests treat them alike. Sources must agree:
 * a preset and the code made from it have to print the same text.
 */
#include "cli/describe_cmd.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "state/codes.h"
#include "state/describe.h"
#include "state/presets.h"

namespace tessaphon::cli {
namespace {

// Both alternatives are strings, so only the index tells them apart: 0 is output, 1 an error. That
// is why the error is built with in_place_index.
std::variant<std::string, std::string> describe_args(std::vector<std::string_view> args) {
    auto parsed = parse_args(args);
    if (auto* err = std::get_if<std::string>(&parsed)) return std::variant<std::string, std::string>(std::in_place_index<1>, *err);
    return describe_output(std::get<Options>(parsed));
}

TEST(DescribeCommand, PrintsTheDescriptionOfEachSource) {
    const auto init = describe_args({"describe"});
    ASSERT_EQ(init.index(), 0u) << std::get<1>(init);
    EXPECT_EQ(std::get<0>(init), describe_current(P::init()) + "\n");

    P hoover = P::init();
    apply_preset(hoover, PRESETS[*find_preset("Classic Hoover")]);
    const auto preset = describe_args({"describe", "--preset", "Classic Hoover"});
    ASSERT_EQ(preset.index(), 0u);
    EXPECT_EQ(std::get<0>(preset), describe_current(hoover) + "\n");

    // The code carries its own name, "h", which must not show up in the description.
    const std::string code = patch_to_code(hoover, "h");
    const auto from_code = describe_args({"describe", "--code", code});
    ASSERT_EQ(from_code.index(), 0u);
    EXPECT_EQ(std::get<0>(from_code), std::get<0>(preset));

    const auto edited = describe_args({"describe", "--set", "tilt=-3"});
    ASSERT_EQ(edited.index(), 0u);
    EXPECT_NE(std::get<0>(edited).find("The tilt EQ leans the whole sound dark (-3.0 dB).\n"), std::string::npos);
}

TEST(DescribeCommand, ErrorsAreOneLineOfText) {
    for (const std::vector<std::string_view>& args :
         {std::vector<std::string_view>{"describe", "--preset", "snare"}, {"describe", "--code", "%%%"},
          {"describe", "--notes", "C4@0+1"}, {"describe", "--name", "x"}, {"describe", "--patch", "/nonexistent.json"}}) {
        const auto r = describe_args(args);
        ASSERT_EQ(r.index(), 1u) << args.back();
        EXPECT_FALSE(std::get<1>(r).empty());
        EXPECT_EQ(std::get<1>(r).find('\n'), std::string::npos);
    }
}

}  // namespace
}  // namespace tessaphon::cli
