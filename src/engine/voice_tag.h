// Voice tags live with the clock, which mints most of them; this header is the engine's name for them.
#pragma once

#include "clock/voice_tag.h"
