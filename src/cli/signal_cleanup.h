// Removing the render's hidden temporary file when the process is stopped by a signal
// (Ctrl-C, SIGTERM, a closed terminal). The old output file is never touched.
#pragma once

#include <string>

namespace tessaphon::cli {

// Installs the handlers for SIGINT, SIGTERM and SIGHUP (each removes the armed file, then ends the
// process by the same signal, so the parent sees how it ended) and ignores SIGXFSZ, so a file-size
// limit makes the write fail with a message instead of killing the process.
void install_signal_cleanup();

// Arms the handler for `path` (one file at a time); disarm once the file is renamed or removed.
void remove_on_signal(const std::string& path);
void disarm_signal_cleanup();

}  // namespace tessaphon::cli
