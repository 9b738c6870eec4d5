// In a sound-matching challenge the choice selectors it holds fixed (wave segments, the mode
// strip, the arpeggiator's rail) are drawn greyed, as its locked knobs, and a click on them changes nothing; once the
// challenge ends the same click goes through.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>

#include "ui/lessons/match_session.h"
#include "ui/window_pointer.h"

namespace tessaphon::ui {
namespace {

struct ChoiceCase {
    const char* name;
    const char* spot;  // the selector's rectangle
    float across;      // where in it to click, 0..1 of its width
    Key key;
    const char* clicked_value;
};
void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }

class LockedChoice : public testing::WindowPointer, public ::testing::WithParamInterface<ChoiceCase> {
protected:
    // The strongest opacity of anything drawn inside the rectangle: a greyed control stays faint.
    static int max_alpha_in(ImVec2 min, ImVec2 max) {
        int best = 0;
        const ImDrawData* data = ImGui::GetDrawData();
        for (int l = 0; l < data->CmdListsCount; ++l) {
            for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) {
                if (v.pos.x > min.x + 1 && v.pos.x < max.x - 1 && v.pos.y > min.y + 1 && v.pos.y < max.y - 1)
                    best = std::max(best, static_cast<int>((v.col >> IM_COL32_A_SHIFT) & 0xFF));
            }
        }
        return best;
    }
};

TEST_P(LockedChoice, IsGreyedAndTakesNoClickUntilTheChallengeEnds) {
    const ChoiceCase& c = GetParam();
    App app(SettingsStore{}, std::nullopt, std::nullopt);
    app.tab = 0;
    MatchSession& m = app.lesson.match;
    m.progress_path = std::nullopt;
    m.progress_loaded = true;
    m.synchronous = true;
    ASSERT_TRUE(start_match(m, app.doc, 1, now_));  // HOW MUCH WIGGLE: OP2 LEVEL alone is free
    ASSERT_TRUE(app.doc.locked(c.key));
    frames(app, 3);
    const Spot* s = app.find_spot(c.spot);
    ASSERT_NE(s, nullptr) << c.spot << " was not drawn";
    const ImVec2 min = s->min, max = s->max;
    const ImVec2 at(min.x + (max.x - min.x) * c.across, (min.y + max.y) * 0.5f);
    const int locked_alpha = max_alpha_in(min, max);
    const std::string before = app.doc.patch().str_(c.key);
    const std::uint64_t refusals = app.doc.refusals();
    click(app, at);
    EXPECT_EQ(app.doc.patch().str_(c.key), before) << "a locked choice moved";
    EXPECT_EQ(app.doc.refusals(), refusals) << "the click never reached the patch";

    end_match(m, app.doc);
    frames(app, 2);
    const int free_alpha = max_alpha_in(min, max);
    EXPECT_LT(locked_alpha, free_alpha * 0.6) << "a locked choice is drawn as strongly as a free one";
    click(app, at);
    EXPECT_EQ(app.doc.patch().str_(c.key), c.clicked_value) << "the click lands on the intended option";
}

INSTANTIATE_TEST_SUITE_P(Selectors, LockedChoice,
                         ::testing::Values(ChoiceCase{"CarrierWaveSegment", "carrierWave", 0.375f, Key::carrierWave, "triangle"},
                                           ChoiceCase{"ModWaveSegment", "fmWave", 0.625f, Key::fmWave, "square"},
                                           ChoiceCase{"ModeStrip", "#mode-am", 0.5f, Key::mode, "am"},
                                           ChoiceCase{"ArpModeRail", "arpMode", 0.95f, Key::arpMode, "order"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessaphon::ui
