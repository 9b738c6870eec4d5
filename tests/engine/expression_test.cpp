// Per-note expression, measured from offline renders: a note's bend moves only that note, to within
// 0.1 cent; pressure opens only its own note's sidebands; a 14-bit bend stream glides without steps.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/engine_rig.h"
#include "tuning/pitch_rig.h"

namespace tessaphon::test {
namespace {

// The frequency near `guess` where the Hann-windowed spectrum peaks (golden-section search).
double peak_hz(std::span<const float> x, double rate, double guess, double span) {
    double lo = guess - span, hi = guess + span;
    const double g = (std::sqrt(5.0) - 1.0) / 2.0;
    double a = hi - g * (hi - lo), b = lo + g * (hi - lo);
    double fa = tone_level(x, a, rate), fb = tone_level(x, b, rate);
    while (hi - lo > 1e-4) {
        if (fa > fb) { hi = b; b = a; fb = fa; a = hi - g * (hi - lo); fa = tone_level(x, a, rate); }
        else { lo = a; a = b; fa = fb; b = lo + g * (hi - lo); fb = tone_level(x, b, rate); }
    }
    return (lo + hi) / 2.0;
}

double db(double x) { return 20.0 * std::log10(std::max(x, 1e-12)); }

TEST(NoteExpression, BendMovesOnlyItsNoteWithinATenthOfACent) {
    EngineRig rig;
    rig.send(Cmd::load_patch(sine_patch()));
    rig.send(Cmd::key_down(60, 0.4f));
    rig.send(Cmd::key_down(67, 0.4f));
    rig.render(4800);
    rig.send(Cmd::note_expr(60, ExprSource::Bend, 2.0));  // C4 up to D4
    rig.render(4800);  // the glide settles within a few milliseconds
    const auto mono = left_channel(rig.render(24000));
    EXPECT_NEAR(cents_between(peak_hz(mono, EngineRig::kRate, equal_tempered_hz(62), 3.0), equal_tempered_hz(62)), 0.0, 0.1);
    EXPECT_NEAR(cents_between(peak_hz(mono, EngineRig::kRate, equal_tempered_hz(67), 3.0), equal_tempered_hz(67)), 0.0, 0.1);
    EXPECT_LT(tone_level(mono, equal_tempered_hz(60), EngineRig::kRate), 1e-3);  // nothing left at C4
}

TEST(NoteExpression, ExpressionBeforeTheNoteStartsIt) {
    // An MPE controller sends the channel's bend before the note: the note starts there, no glide.
    EngineRig rig;
    rig.send(Cmd::load_patch(sine_patch()));
    rig.send(Cmd::note_expr(69, ExprSource::Bend, -12.0));
    rig.send(Cmd::key_down(69, 0.4f));
    const auto out = rig.render(9600);
    EXPECT_NEAR(cents_between(measure_hz(out, EngineRig::kRate, 480, 9600), 220.0), 0.0, 0.1);
}

TEST(NoteExpression, PressureOpensOnlyItsOwnNotesSidebands) {
    // One modulator at ratio 1 on one carrier: sidebands are the harmonics. Notes a tritone apart
    // keep their harmonics apart.
    P p = sine_patch();
    p.set_str(Key::mode, "fm");
    p.set_str(Key::algoGraph, R"({"a":"u","e":[[2,1]],"c":[1],"l":[]})");
    p.set_num(Key::fmEnvAmt, 0.0);
    p.set_num(Key::lvl2, 20.0);
    const double fa = equal_tempered_hz(60), fb = equal_tempered_hz(66);
    auto levels = [&](double pressure) {
        EngineRig rig;
        rig.send(Cmd::load_patch(p));
        rig.send(Cmd::key_down(60, 0.4f));
        rig.send(Cmd::key_down(66, 0.4f));
        rig.send(Cmd::note_expr(60, ExprSource::Pressure, pressure));
        rig.render(4800);
        const auto mono = left_channel(rig.render(24000));
        std::array<double, 4> l{};
        for (int h = 2; h <= 3; ++h) {
            l[h - 2] = db(tone_level(mono, fa * h, EngineRig::kRate) / tone_level(mono, fa, EngineRig::kRate));
            l[h] = db(tone_level(mono, fb * h, EngineRig::kRate) / tone_level(mono, fb, EngineRig::kRate));
        }
        return l;
    };
    const auto rest = levels(0.0), pressed = levels(1.0);
    EXPECT_GT(pressed[0] - rest[0], 10.0) << "C4's second harmonic did not rise";
    EXPECT_GT(pressed[1] - rest[1], 10.0) << "C4's third harmonic did not rise";
    // F#4's sidebands stay as they were (to within -50 dB of its fundamental) while C4 is pressed.
    for (int h = 2; h <= 3; ++h)
        EXPECT_NEAR(std::pow(10.0, pressed[h] / 20.0), std::pow(10.0, rest[h] / 20.0), 3e-3) << "F#4 harmonic " << h;
}

TEST(NoteExpression, FourteenBitBendStreamGlidesWithoutSteps) {
    // A bend swept 8 14-bit steps per block (4.7 cents a block, about 4 cents a cycle at 440 Hz).
    // Stepped per block, the cycle-to-cycle change would alternate between 0 and the block's step;
    // glided, it stays even: its own change from cycle to cycle is small.
    EngineRig rig;
    rig.send(Cmd::load_patch(sine_patch()));
    rig.send(Cmd::key_down(69, 0.4f));
    rig.render(4800);
    std::vector<float> out;
    for (int step = 0; step < 200; ++step) {
        rig.send(Cmd::note_expr(69, ExprSource::Bend, 48.0 * (step * 8) / 8192.0));
        const auto block = rig.render(128);
        out.insert(out.end(), block.begin(), block.end());
    }
    // Phase increments from the analytic signal are hard offline; a step in frequency shows up as a
    // jump in the period between consecutive zero crossings instead.
    std::vector<double> crossings;
    for (std::size_t i = 1; 2 * i < out.size(); ++i) {
        const double a = out[2 * (i - 1)], b = out[2 * i];
        if (a < 0.0 && b >= 0.0) crossings.push_back(static_cast<double>(i - 1) + a / (a - b));
    }
    ASSERT_GT(crossings.size(), 100u);
    std::vector<double> change;  // cents from one cycle to the next
    for (std::size_t i = 2; i < crossings.size(); ++i) {
        const double p0 = crossings[i - 1] - crossings[i - 2], p1 = crossings[i] - crossings[i - 1];
        change.push_back(1200.0 * std::log2(p0 / p1));
    }
    double worst = 0.0, mean = 0.0;
    for (std::size_t i = 1; i < change.size(); ++i) worst = std::max(worst, std::fabs(change[i] - change[i - 1]));
    for (double c : change) mean += c / static_cast<double>(change.size());
    EXPECT_GT(mean, 2.0);    // the sweep is there
    EXPECT_LT(worst, 1.5);   // and even (stepped per block it would reach about 4.7)
}

}  // namespace
}  // namespace tessaphon::test
