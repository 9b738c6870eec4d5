// The lesson table: five tours of steps that load sounds, point at controls and play notes.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "state/catalogue.h"

namespace tessaphon::ui {

// Control panel tabs a step can show; kTabUnchanged leaves the user's choice.
inline constexpr std::uint8_t kTabSound = 0;
inline constexpr std::uint8_t kTabShape = 1;
inline constexpr std::uint8_t kTabSpace = 2;
inline constexpr std::uint8_t kTabUnchanged = 3;

struct LessonParam {
    Key key;
    double num = 0.0;
    std::string_view str;
    bool is_str = false;
};

struct DemoNote {
    std::uint8_t note = 60;         // MIDI note
    std::uint32_t start_ms = 0;     // after the step is shown
    std::uint32_t length_ms = 0;
};

struct LessonStep {
    std::span<const LessonParam> params;
    std::span<const DemoNote> demo;
    std::string_view text;
    std::string_view preset;     // factory preset loaded going forward; empty: none
    std::string_view spotlight;  // parameter key or "#spec"; empty: none
    std::uint8_t tab = kTabUnchanged;
};

struct Lesson {
    std::string_view title;
    std::span<const LessonStep> steps;
};

extern const std::array<Lesson, 5> LESSONS;

}  // namespace tessaphon::ui
