// Pieces of the lesson card shared by the tour and the sound-matching card.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ui/style/palette.h"

namespace tessaphon::ui {

struct Frame;

// What snprintf wrote into buf (it reports the untruncated length, or a negative one on error).
template <std::size_t N>
std::string_view text_of(const char (&buf)[N], int written) {
    return std::string_view(buf, static_cast<std::size_t>(written < 0 ? 0 : (written >= static_cast<int>(N) ? N - 1 : written)));
}

// The card's body text: 12 points with a line height of 18.6.
void lesson_text(const Palette& pal, std::string_view text, float width);
// Width of a pill with this label, pixels.
float pill_width(std::string_view label);
// "C4", "F#2": the note's name, into a small buffer.
std::string_view note_name(int note, std::array<char, 8>& buf) noexcept;

// A button that sounds while pressed: `notes` start as window-played notes (as the on-screen
// keys do) on press and stop on release, including when the card goes away.
void hold_to_play(Frame& app, std::string_view label, const std::uint8_t* notes, std::size_t count);
// Stops the notes a hold button started (the card closed or moved on).
void release_card_notes(Frame& app);

}  // namespace tessaphon::ui
