// What the patch manager and describe popovers keep between frames.
#pragma once

namespace tessaphon::ui {

// State of the patch manager and describe popovers (name field, pending delete, messages).
struct PopState {};

}  // namespace tessaphon::ui
