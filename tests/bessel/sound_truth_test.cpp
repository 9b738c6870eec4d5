// Sound truth: simple patches rendered through the engine and measured with a long windowed
// FFT agree with predict_spectrum. Every predicted line above -40 dB sounds within 0.5 dB,
// and nothing louder than -40 dB sounds where no line is predicted.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include <fftw3.h>

#include "bessel/predict.h"
#include "engine/cmd.h"
#include "engine/offline.h"
#include "state/catalogue.h"
#include "state/graph_sync.h"
#include "state/state_test_support.h"

namespace tessaphon {
namespace {

using test::PrintTo;

constexpr std::size_t kWindow = 32768;  // 0.68 s at 48 kHz: 1.5 Hz bins
constexpr double kSettle = 0.12;        // s: attack and decay are over (index and filter envelopes are off)

// 4-term Blackman-Harris: sidelobes below -92 dB, so -40 dB partials stand clear.
std::vector<double> blackman_harris(std::size_t n) {
    std::vector<double> w(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double x = 2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n);
        w[i] = 0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x);
    }
    return w;
}

struct Measured {
    std::vector<double> x;  // windowed samples
    double sr;
    double norm;            // 2 / sum(w): a sine of amplitude 1 reads 1

    // Amplitude of the line at exactly f (no scalloping loss).
    double at(double f) const {
        std::complex<double> acc;
        const std::complex<double> step = std::polar(1.0, -2.0 * std::numbers::pi * f / sr);
        std::complex<double> rot = 1.0;
        for (std::size_t i = 0; i < x.size(); ++i) {
            acc += x[i] * rot;
            rot *= step;
            if ((i & 1023) == 1023) rot /= std::abs(rot);
        }
        return std::abs(acc) * norm;
    }

    // Local maxima of the FFT magnitude: (frequency, amplitude).
    std::vector<std::pair<double, double>> peaks() const {
        std::vector<float> in(x.begin(), x.end());
        std::vector<fftwf_complex> out(x.size() / 2 + 1);
        fftwf_plan plan = fftwf_plan_dft_r2c_1d(static_cast<int>(x.size()), in.data(), out.data(), FFTW_ESTIMATE);
        fftwf_execute(plan);
        fftwf_destroy_plan(plan);
        std::vector<double> mag(out.size());
        for (std::size_t k = 0; k < out.size(); ++k) mag[k] = std::hypot(out[k][0], out[k][1]) * norm;
        std::vector<std::pair<double, double>> result;
        for (std::size_t k = 2; k + 1 < mag.size(); ++k)
            if (mag[k] > mag[k - 1] && mag[k] >= mag[k + 1])
                result.emplace_back(static_cast<double>(k) * sr / static_cast<double>(x.size()), mag[k]);
        return result;
    }
};

Measured render_and_window(const P& patch, int note, double sr) {
    const auto frames = static_cast<std::uint64_t>(std::ceil(kSettle * sr)) + kWindow;
    const std::vector<TimedCmd> cmds = {{0, Cmd::load_patch(patch)},
                                        {0, Cmd::key_down(static_cast<std::uint8_t>(note), 1.0f)}};
    const std::vector<float> audio = render_offline(sr, cmds, frames);
    const std::vector<double> w = blackman_harris(kWindow);
    Measured m{std::vector<double>(kWindow), sr, 0.0};
    const std::size_t first = static_cast<std::size_t>(frames) - kWindow;
    double sum = 0.0;
    for (std::size_t i = 0; i < kWindow; ++i) {
        m.x[i] = audio[2 * (first + i)] * w[i];  // left channel
        sum += w[i];
    }
    m.norm = 2.0 / sum;
    return m;
}

struct TruthCase {
    const char* name;
    std::vector<std::pair<const char*, const char*>> sets;
    int note;
    double sr = 48000.0;
};

P make_patch(const TruthCase& c) {
    P p = P::init();
    // Effects, drive and the index envelope off; the note sustains at full level
    // and stays well below the limiter's knee.
    const std::vector<std::pair<const char*, const char*>> base = {
        {"verbMix", "0"}, {"choMix", "0"}, {"dlyMix", "0"}, {"drive", "0"}, {"fmEnvAmt", "0"},
        {"sus", "100"},   {"volume", "50"}, {"lvl3", "0"}, {"lvl4", "0"}};
    for (const auto& list : {base, c.sets}) {
        for (const auto& [k, v] : list) {
            const Key key = *find_key(k);
            if (catalogue_row(key).kind == Kind::number) p.set_num(key, std::stod(v));
            else p.set_str(key, v);
        }
    }
    migrate_graph(p, true);
    return p;
}

double db(double a) { return 20.0 * std::log10(std::max(a, 1e-12)); }

class SoundTruth : public ::testing::TestWithParam<TruthCase> {};

TEST_P(SoundTruth, PredictionMatchesTheRenderedNote) {
    const TruthCase& c = GetParam();
    const P patch = make_patch(c);
    const double f0 = 440.0 * std::exp2((c.note - 69) / 12.0);
    const SpectrumPrediction pred = predict_spectrum(patch, f0, c.sr);
    ASSERT_EQ(pred.reason, "");
    ASSERT_FALSE(pred.bars.empty());
    const Measured m = render_and_window(patch, c.note, c.sr);

    const double reference = m.at(pred.bars.front().first);
    ASSERT_GT(reference, 1e-4) << "the strongest predicted line does not sound";
    double worst = 0.0;
    for (const auto& [f, a] : pred.bars) {
        if (db(a) < -40.0) continue;
        const double measured = db(m.at(f) / reference);
        EXPECT_NEAR(measured, db(a), 0.5) << "line at " << f << " Hz";
        worst = std::max(worst, std::fabs(measured - db(a)));
    }
    // Anything above -40 dB must sit on a predicted line (within the window's main lobe).
    const double lobe_hz = 4.0 * c.sr / kWindow;
    for (const auto& [f, a] : m.peaks()) {
        if (db(a / reference) < -40.0) continue;
        const bool predicted = std::any_of(pred.bars.begin(), pred.bars.end(),
                                           [&](const auto& bar) { return std::fabs(bar.first - f) <= lobe_hz; });
        EXPECT_TRUE(predicted) << "unpredicted partial at " << f << " Hz, " << db(a / reference) << " dB";
    }
    RecordProperty("worst_db", std::to_string(worst));
    std::printf("[ sound truth ] %-28s %2zu lines, worst %.3f dB\n", c.name, pred.bars.size(), worst);
}

const std::vector<TruthCase> kTruthCases = {
    {"fm_ratio_half_index_0_2_A3", {{"ratio2", "0.5"}, {"lvl2", "12.4"}}, 57},
    {"fm_ratio_1_index_5_A4", {{"ratio2", "1"}, {"lvl2", "62"}}, 69},
    {"fm_ratio_2_index_13_A3", {{"ratio2", "2"}, {"lvl2", "100"}}, 57},
    {"fm_bell_3_53_A4", {{"ratio2", "3.53"}, {"lvl2", "39"}}, 69},
    {"fm_ratio_7_01_full_A5_aliases", {{"ratio2", "7.01"}, {"lvl2", "100"}}, 81},
    {"fm_ratio_7_01_index_3_A3", {{"ratio2", "7.01"}, {"lvl2", "50"}}, 57},
    {"fm_carrier_ratio_1_5_offset", {{"ratio1", "1.5"}, {"ratio2", "1"}, {"lvl2", "45"}, {"fmOffset", "7"}}, 64},
    {"fm_44k1", {{"ratio2", "5"}, {"lvl2", "80"}}, 76, 44100.0},
    {"am_ratio_2_depth_100_A4",
     {{"mode", "am"}, {"amTrack", "ratio"}, {"amRatio", "2"}, {"amDepth", "100"}}, 69},
    {"am_220_hz_depth_60", {{"mode", "am"}, {"amRateHz", "220"}, {"amDepth", "60"}}, 64},
    {"am_2_khz_ring", {{"mode", "am"}, {"amRateHz", "2000"}, {"amDepth", "200"}}, 69},
    {"am_carrier_ratio_1_5", {{"mode", "am"}, {"ratio1", "1.5"}, {"amRateHz", "220"}, {"amDepth", "100"}}, 69},
    {"both_ratio_1_index_5_am_440_ring",
     {{"mode", "both"}, {"ratio2", "1"}, {"lvl2", "62"}, {"amRateHz", "440"}, {"amDepth", "200"}}, 69},
    {"both_ratio_2_am_ratio_half",
     {{"mode", "both"}, {"ratio2", "2"}, {"lvl2", "50"}, {"amTrack", "ratio"}, {"amRatio", "0.5"}, {"amDepth", "100"}},
     57},
    {"filter_resonance_near_lines", {{"ratio2", "1"}, {"lvl2", "45"}, {"cutoff", "1900"}, {"res", "12"}}, 69},
    {"filter_lp24", {{"ratio2", "1"}, {"lvl2", "60"}, {"fltType", "lp24"}, {"cutoff", "2500"}, {"res", "3"}}, 69},
    {"filter_highpass_sustained_env",
     {{"ratio2", "2"}, {"lvl2", "50"}, {"fltType", "highpass"}, {"cutoff", "400"}, {"fltEnvAmt", "1200"},
      {"fltEnvSus", "50"}}, 60},
    {"sub_under_a_carrier", {{"lvl2", "0"}, {"sub", "60"}}, 57},
    // Unmodulated non-sine carriers sound their harmonic series (the filter keeps the top, where the
    // band-limited waves fall below the ideal series, under -40 dB); a loop on a lone carrier its feedback series.
    {"saw_carrier_A2", {{"lvl2", "0"}, {"carrierWave", "sawtooth"}, {"cutoff", "2500"}}, 45},
    {"square_carrier_A3", {{"lvl2", "0"}, {"carrierWave", "square"}, {"cutoff", "2500"}}, 57},
    {"triangle_carrier_A3", {{"lvl2", "0"}, {"carrierWave", "triangle"}}, 57},
    {"am_on_a_saw_carrier", {{"mode", "am"}, {"carrierWave", "sawtooth"}, {"amRateHz", "330"}, {"amDepth", "100"}, {"cutoff", "2500"}}, 45},
    {"carrier_self_feedback_25", {{"algoGraph", R"({"a":"u","e":[[2,1]],"c":[1],"l":[{"o":[1],"d":25}]})"}, {"lvl2", "0"}}, 57},
    // Key tracking pushes the cutoff past the filter's top (0.45 x the rate): lines near 20 kHz.
    {"filter_cutoff_past_its_top", {{"ratio2", "7.01"}, {"lvl2", "60"}, {"cutoff", "18000"}, {"keyTrk", "100"}}, 81},
};

INSTANTIATE_TEST_SUITE_P(Patches, SoundTruth, ::testing::ValuesIn(kTruthCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessaphon
