// Stereo convolution reverb on a synthesised impulse response, with a freeze loop on top.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "dsp/biquad.h"
#include "dsp/fx/block_param.h"
#include "dsp/fx/stereo.h"
#include "dsp/reverb/conv_core.h"
#include "dsp/reverb/ir_synth.h"
#include "params/param.h"
#include "rt/background_job.h"

namespace tessaphon {

class Reverb {
public:
    static constexpr double kMaxSize = 12.0;   // seconds of IR
    static constexpr double kMinSize = 0.05;   // seconds of IR
    static constexpr double kLoopTime = 2.5;   // seconds held by the freeze loop
    static constexpr std::uint64_t kSeed = 0x5eed7e55a9407ull;

    // Plans the transforms and allocates everything for a 12 s IR; never on the audio thread.
    // No IR is loaded until set_ir runs (the wet output is silent until then).
    explicit Reverb(double sample_rate);

    // Synthesise and install a new IR: size in seconds (0.05..12), damping 0..100. Allocation-free
    // but costly (a whole IR of noise plus the tail transforms); the old tail is cut, not faded.
    // At once, on the calling thread: for set-up and tools, never while a request is in flight.
    void set_ir(double size_s, double damp) noexcept;

    // The same rebuild for a running stream, off the audio thread. request_ir (audio thread, wait
    // free) hands the settings to the builder thread; take_built_ir (audio thread, at a block
    // boundary, constant time) installs a finished IR, cutting the old tail as set_ir does. A
    // request made while another is being built waits for it and replaces it: only the newest
    // settings are ever installed.
    void request_ir(double size_s, double damp) noexcept;
    void take_built_ir() noexcept;
    // Rebuilds run on another party's thread from now on (see BackgroundJob::run_elsewhere); a
    // rebuild that the runner finishes before request_ir returns is installed at once, as an
    // offline render would. Not on the audio thread.
    void build_elsewhere(BackgroundJob::Runner runner, void* context) { builder_.run_elsewhere(runner, context); built_elsewhere_ = true; }
    // The runner's thread: build the requested IR.
    void run_pending_build() noexcept { builder_.run_pending(); }
    // True while a request is being built or waits to be installed.
    bool ir_pending() const noexcept { return queued_ || !builder_.idle(); }
    // Offline rendering only: block until the builder has finished the current request, so it is
    // installed at the next block boundary whatever the machine's speed.
    void wait_for_builder() const noexcept { builder_.wait(); }

    // audio thread: one stereo sample in, the wet stereo sample out. now is the engine time (s).
    Stereo process(double now, double left, double right) noexcept;
    // The same in two steps, for a block: convolve n samples (non-finite ones count as silence),
    // then finish each convolved sample in time order (freeze loop and mix).
    void convolve(const double* left, const double* right, float* conv_l, float* conv_r, std::size_t n) noexcept;
    Stereo finish(double now, float conv_l, float conv_r) noexcept;
    // finish over samples first .. first + n - 1 of arrays whose sample i has time t0 + i dt.
    void finish_block(double t0, double dt, std::size_t first, std::size_t n, const float* conv_l,
                      const float* conv_r, double* wet_l, double* wet_r) noexcept;
    // audio thread: the next calls of finish run every sample from `from` to `to` in order; the
    // gains are read once if they hold still there (same values as reading them per sample).
    void begin_block(double from, double to) noexcept;

    // Start or end the freeze at engine time now: the loop stops recording and recirculates the
    // last 2.5 s of wet signal (on), or fades out and records again (off).
    void set_freeze(bool on, double now) noexcept;
    // audio thread: silence the convolution history and the freeze loop (after a non-finite
    // sample); the IR stays.
    void reset() noexcept;

    Param mix{0.153};  // wet gain

    double sample_rate() const noexcept { return sample_rate_; }
    std::size_t max_ir_length() const noexcept { return ir_l_.size(); }
    // The raw IR of the last set_ir (before scaling) and the scale applied to it.
    std::span<const float> ir_left() const noexcept { return {ir_l_.data(), ir_length_}; }
    std::span<const float> ir_right() const noexcept { return {ir_r_.data(), ir_length_}; }
    float ir_scale() const noexcept { return ir_scale_; }
    const ConvCore& core() const noexcept { return core_; }
    std::size_t loop_length() const noexcept { return loop_l_.size(); }
    std::size_t loop_delay() const noexcept { return loop_delay_; }

private:
    double sample_rate_;
    std::vector<float> ir_l_, ir_r_;
    ConvCore core_;
    Param loop_in_{1.0};
    Param loop_feedback_{0.0};
    Param loop_out_{0.0};
    BlockParam loop_in_block_, loop_feedback_block_, loop_out_block_, mix_block_;
    std::vector<double> loop_l_, loop_r_;
    std::size_t loop_write_ = 0;
    std::size_t loop_delay_;
    Biquad loop_filter_l_, loop_filter_r_;
    WyRand noise_{kSeed};
    std::size_t ir_length_ = 0;
    float ir_scale_ = 0.0f;

    // The freeze loop's and the mix's gains at one sample.
    struct Gains {
        double in, feedback, out, wet;
    };
    // Where the freeze loop reads the sample it wrote loop_delay_ samples ago.
    std::size_t loop_read() const noexcept;
    // One convolved sample through the freeze loop and the mix; the write and read positions w and
    // r move on by one.
    Stereo loop_step(const Gains& g, double w_l, double w_r, std::size_t& w, std::size_t& r) noexcept;
    void build_ir(double size_s, double damp) noexcept;  // into the inactive set
    // Settings of the request the builder works on (written only while it is idle).
    double job_size_ = 0.0, job_damp_ = 0.0;
    // A newer request that arrived while the builder was busy (audio thread only).
    bool queued_ = false;
    bool built_elsewhere_ = false;
    double queued_size_ = 0.0, queued_damp_ = 0.0;
    BackgroundJob builder_;  // last: its thread stops before anything it uses goes
};

}  // namespace tessaphon
