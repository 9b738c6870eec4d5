// The chunk kernel for any x86-64 (SSE2) or other processor: the portable fallback.
#define TESSAPHON_CHUNK_FN render_chunk_baseline
#include "dsp/voice/operator_chunk_impl.h"

#define TESSAPHON_FINISH_FN finish_chunk_baseline
#include "dsp/voice/voice_finish_impl.h"

#define TESSAPHON_CONTROL_FN control_chunk_baseline
#include "dsp/voice/voice_control_impl.h"
