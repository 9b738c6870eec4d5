// What the algorithm rack and routing matrix keep between frames.
#pragma once

namespace tessaphon::ui {

// State of the algorithm rack and routing matrix (view, drag in progress).
struct RackState {};

}  // namespace tessaphon::ui
