// The chunk kernel built for the avx512 instruction set (flags set in CMakeLists.txt).
#define TESSAPHON_CHUNK_FN render_chunk_avx512
#include "dsp/voice/operator_chunk_impl.h"
