// What differs between two patches, in at most three lines, the change most likely to be
// heard first: "filter open 800 Hz -> 2.40 kHz: brighter".
#pragma once

#include <string>

#include "state/catalogue.h"

namespace tessaphon::ui {

// Lines joined by '\n'; empty when the patches sound alike.
std::string compare_text(const P& from, const P& to);

}  // namespace tessaphon::ui
