// The explainer's model of a patch: operator indices, the dominant modulator, the AM rate and FmSim,
// a slow but exact time-domain copy of the operator graph for drawing a few cycles.
#pragma once

#include <array>
#include <vector>

#include "bessel/wave_fn.h"
#include "graph/graph.h"
#include "state/catalogue.h"

namespace tessaphon {

// I_k = (lvl_k / 100)^2 x 13: level 100 is index 13, level 50 is 3.25.
double op_idx(const P& patch, int op) noexcept;
// Sum of I_k over the active operators that are not carriers.
double ui_sum_mod_idx(const P& patch) noexcept;

struct DominantMod {
    double freq_hz = 0.0;  // max(f0 x R + fmOffset, 0)
    int op = 0;            // 0: no active modulator
    double index = 0.0;
};
// The active non-carrier with the largest index, the lowest number on ties.
DominantMod ui_dominant_mod(const P& patch, double f0) noexcept;

// max(f0 x amRatio, 0.01) when amTrack is "ratio", otherwise amRateHz.
double am_freq_for(const P& patch, double f0) noexcept;

// Ratio an operator plays at: the patch's ratio, 0 read as 1.
double op_ratio(const P& patch, int op) noexcept;

class FmSim {
public:
    // window: periods of f0 shown across t in [0, 1]; offset: added to t.
    FmSim(const P& patch, double f0, double window, double offset);

    using State = std::array<double, 7>;  // feedback input per operator (slot 0 unused)

    // Feedback without a delay line: loop heads start at 0, then every loop
    // takes amount x out(tail) twice in succession.
    void resolve_fb(State& state, double t) const noexcept;
    double out(int op, const State& state, double t) const noexcept;

    // The three row functions, t in [0, 1].
    double output(double t) const noexcept;
    double carrier(double t) const noexcept;
    double modulation(double t) const noexcept;

    struct FbLoop {
        int head = 0, tail = 0;
        double amount = 0.0;  // depth / 100 x 3.2
    };

    std::vector<Op> carriers;
    CompiledGraph compiled{};
    wave_fn::Fn carrier_wave = wave_fn::sine;
    wave_fn::Fn modulator_wave = wave_fn::sine;
    std::array<double, 7> levels{};
    std::array<double, 7> indices{};
    std::array<double, 7> cycles{};  // cycles of each operator across the window
    double offset = 0.0;
    std::vector<FbLoop> loops;
    double output_scale = 1.0;
    int first_carrier = 1;
    double carrier_freq = 0.0;  // Hz
    int active_carriers = 0;
    int active_modulators = 0;
    std::vector<Op> first_carrier_mods;
    double first_carrier_mod_index = 0.0;
};

}  // namespace tessaphon
