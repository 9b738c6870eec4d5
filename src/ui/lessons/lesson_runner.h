// Lesson state and its logic: steps, the demonstration-note scheduler, moving and exiting,
// and the spotlight geometry. No drawing here, so tests drive it without a window.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rt/fixed_list.h"
#include "state/catalogue.h"
#include "ui/lessons/lesson_state.h"
#include "ui/lessons/lesson_table.h"

namespace tessaphon::ui {

// What a lesson does to the rest of the program (the window's frame supplies these).
struct LessonHost {
    std::function<void(std::string_view)> load_preset;        // by exact name; unknown names do nothing
    std::function<void(std::uint8_t)> set_tab;                // kTabSound .. kTabSpace
    std::function<void(Key, const PVal&)> set_param;          // stored as given and sent to the engine
    std::function<void(std::uint8_t)> note_on;                // a Demo-tagged note, velocity 1
    std::function<void(std::uint8_t)> note_off;
};

const Lesson& current_lesson(const LessonState& s) noexcept;
const LessonStep& current_step(const LessonState& s) noexcept;

// Applies the current step; keep_patch skips loading the step's preset.
void show_step(LessonState& s, const LessonHost& host, bool keep_patch);
// Once per frame with the frame time: starts and stops due demonstration notes.
void tick_lesson(LessonState& s, const LessonHost& host, double now);
// Stops the sounding demonstration notes and forgets the scheduled ones.
void clear_lesson_demo(LessonState& s, const LessonHost& host);

// The LEARN pill: the card opens on the list of lessons.
void open_lesson_picker(LessonState& s);
void choose_lesson(LessonState& s, const LessonHost& host, std::size_t index);
// BACK restores the earlier step's sound (its preset and the settings of the steps up to it);
// NEXT on the last step exits (DONE).
void lesson_back(LessonState& s, const LessonHost& host);
// PLAY AGAIN: the step's demonstration from the start, the patch left as it is.
void lesson_replay(LessonState& s, const LessonHost& host);
void lesson_next(LessonState& s, const LessonHost& host);
// EXIT, DONE, CLOSE and Escape. The patch keeps what the lesson set.
void exit_lesson(LessonState& s, const LessonHost& host);

struct Box {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    Box grown(float by) const noexcept { return {x0 - by, y0 - by, x1 + by, y1 + by}; }
    friend bool operator==(const Box&, const Box&) = default;
};

// The learner started a note of their own while the step's demonstration was due or sounding:
// the demonstration gives way (its notes are the only ones not counted).
bool demo_dismissed(const LessonState& s, const std::array<std::uint64_t, 2>& held_before,
                    const std::array<std::uint64_t, 2>& held_now) noexcept;

// Where the card of size w x h goes: its home in the bottom right corner, else the first
// corner, then the first place beside the spotlight, that keeps `avoid` uncovered inside the
// window (`margin` from its edges); when none does, the place covering the least of it.
Box place_card(const Box& window, float w, float h, float margin, const std::optional<Box>& avoid);

// The veil over `window`: one box, or four around `hole` (clipped to the window).
FixedList<Box, 4> veil_boxes(const Box& window, const std::optional<Box>& hole);

// The spotlight's hole: the registered rectangle of the spotlight key grown by 2,
// or none when there is no spotlight or no control registered it this frame.
template <typename Lookup>
std::optional<Box> spotlight_hole(const LessonState& s, Lookup&& registered_this_frame) {
    if (!s.spotlight) return std::nullopt;
    const std::optional<Box> r = registered_this_frame(std::string_view(*s.spotlight));
    if (!r) return std::nullopt;
    return r->grown(2.0f);
}

}  // namespace tessaphon::ui
