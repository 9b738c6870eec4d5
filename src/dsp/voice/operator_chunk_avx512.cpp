// The voice kernels (operator chunks, control values, finishing) built for the avx512 instruction set (flags set in CMakeLists.txt).
#define TESSAPHON_CHUNK_FN render_chunk_avx512
#include "dsp/voice/operator_chunk_impl.h"

#define TESSAPHON_FINISH_FN finish_chunk_avx512
#include "dsp/voice/voice_finish_impl.h"

#define TESSAPHON_CONTROL_FN control_chunk_avx512
#include "dsp/voice/voice_control_impl.h"
