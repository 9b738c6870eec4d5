// The window as the LV2 plugin's UI: started by the plugin's UI module in the host as
// `tessaphon --plugin-ui FD [--title TEXT]`, with one end of a socket pair on descriptor FD.
// No audio device and no MIDI input of its own: every edit, key and switch goes over the link to
// the host, which hands it to the plugin through the LV2 UI port protocol; what the plugin's
// ports and patch messages say comes back the same way.
#pragma once

namespace tessaphon::ui {

// The command line asks for the plugin-UI window.
bool is_plugin_ui_call(int argc, const char* const* argv);
// Runs it to its end; the exit status.
int run_plugin_ui(int argc, const char* const* argv);

}  // namespace tessaphon::ui
