// The parts of the keyboard section: the transport block and keys (pinned to the window's bottom)
// and the performance rows (arpeggiator, pad, sequencer).
#pragma once

#include "clock/note_player.h"

namespace tessaphon::ui {

struct Frame;

// Four lines of transport controls and the status line, beside the keys; its height is fixed.
void transport_block(Frame& app, float width);
float transport_block_height();
// The "?" button and the help text it shows.
float help_button_side();
void help_button(Frame& app);
void help_text(Frame& app, float width);
void arp_row(Frame& app, float width);
void perform_row(Frame& app, float width);
void seq_row(Frame& app, float width);
void onscreen_keyboard(Frame& app, float width, float height);

// Turns note events into KeyDown (velocity 1) and KeyUp commands.
void send_notes(Frame& app, const NoteEvents& events);
// Switches the sequencer or arpeggiator, stopping the other first: they never run together.
void set_seq(Frame& app, bool on);
void set_arp(Frame& app, bool on);
// A tempo tap at the moment the button went down: sets arpBpm from the recent taps and the readout.
void tap(Frame& app);
// When the click being handled began: the press's own stamp (window clock), else the frame's time.
double click_time(const Frame& app);
// True for a click that is not the second half of a double-click.
bool single_click(bool clicked);

}  // namespace tessaphon::ui
