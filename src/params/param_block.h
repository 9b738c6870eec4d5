// Reading a Param for a whole block: flatness checks and closed-form segments.
#pragma once

#include <cstddef>

#include "params/param.h"

namespace tessaphon {

// After `param.value_at(t0)`: true when the value cannot change for any time
// in [t0, t_last] (no event due, no ramp under way, any set-target settled),
// so a block may read it once. audio thread
bool flat_through(const Param& param, double t0, double t_last) noexcept;

// out[i] = value at t0 + (first + i) * dt for i < n, read in increasing time.
// Returns true when every value is the same (out is still filled). audio thread
bool fill_param(Param& param, double t0, double dt, std::size_t first, std::size_t n, double* out) noexcept;

// As fill_param, except that when every value is the same only out[0] is written (callers that
// treat a held value on its own skip filling the run). audio thread
bool read_param(Param& param, double t0, double dt, std::size_t first, std::size_t n, double* out) noexcept;

}  // namespace tessaphon
