// Choosing stream configurations from what a device reports.
#include "audio_io/config.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tessaphon::audio_io {
namespace {

// Turns what a device reports into either a stream configuration or a line of text saying why none
// fits; nothing is opened here and no state is kept. Each chooser tests for the ideal match first,
// and the checks after it pick a fallback or the error to report. Only devices with native 32-bit
// float pass. Without a requested rate the output may fall back to the device's own rate, while a
// requested rate is met exactly or refused.
bool offers(const DeviceCaps& caps, unsigned rate) {
    return std::find(caps.rates.begin(), caps.rates.end(), rate) != caps.rates.end();
}

std::string rate_text(double r) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", r);
    return buf;
}

}  // namespace

// Tests run from widest to narrowest, so i16 and i24 together give "i24". There is no case for
// f32, because the choosers call this only when that bit is missing.
std::string format_name(std::uint32_t formats) {
    if (formats & kFmtF64) return "f64";
    if (formats & kFmtI32) return "i32";
    if (formats & kFmtI24) return "i24";
    if (formats & kFmtI16) return "i16";
    if (formats & kFmtI8) return "i8";
    return "unknown";
}

std::variant<StreamConfig, std::string> choose_output(const DeviceCaps& caps) {
    // A six-channel device is opened with two channels here, but with all six if it lacks 48000 Hz
    // and takes the fallback below.
    if (caps.probed && caps.channels >= 2 && (caps.formats & kFmtF32) && offers(caps, kPreferredRate))
        return StreamConfig{2, kPreferredRate};
    if (!caps.probed || caps.preferred_rate == 0) return std::string("default output config: the device reports no usable configuration");
    if (!(caps.formats & kFmtF32)) return "unsupported output sample format " + format_name(caps.formats) + " (need f32)";
    if (caps.channels == 0) return std::string("output device reports zero channels");
    return StreamConfig{caps.channels, caps.preferred_rate};
}

std::variant<StreamConfig, std::string> choose_output(const DeviceCaps& caps, unsigned want_rate) {
    if (want_rate == 0) return choose_output(caps);
    if (caps.probed && caps.channels >= 1 && (caps.formats & kFmtF32) && offers(caps, want_rate))
        return StreamConfig{std::min(caps.channels, 2u), want_rate};
    if (caps.channels == 0) return std::string("output device reports zero channels");
    if (!(caps.formats & kFmtF32)) return "unsupported output sample format " + format_name(caps.formats) + " (need f32)";
    std::string offered;
    for (unsigned r : caps.rates) offered += (offered.empty() ? "" : ", ") + std::to_string(r);
    // With no rates listed the text ends in "only its own rate", without the Hz suffix.
    return "the device does not offer " + std::to_string(want_rate) + " Hz, only " +
           (offered.empty() ? std::string("its own rate") : offered + " Hz");
}

std::variant<StreamConfig, std::string> choose_input(const DeviceCaps& caps, double engine_rate) {
    if (caps.channels == 0) return std::string("no microphone found");
    // The device layer offers one channel count per device, and opening fewer channels than a
    // stereo microphone has captures only its first (JACK, ALSA): take a stereo pair whole, to be
    // averaged to mono. Beyond two, the pair is the microphone; the rest would only dilute it.
    const unsigned channels = std::min(caps.channels, 2u);
    const long want = std::lround(engine_rate);
    // The test for a positive rate comes before the cast, since a negative value would wrap to a
    // huge unsigned one.
    if (caps.probed && (caps.formats & kFmtF32) && want > 0 && offers(caps, static_cast<unsigned>(want)))
        return StreamConfig{channels, static_cast<unsigned>(want)};
    if (!caps.probed || caps.preferred_rate == 0) return std::string("default input config: the device reports no usable configuration");
    if (!(caps.formats & kFmtF32)) return "unsupported input sample format " + format_name(caps.formats);
    return StreamConfig{channels, caps.preferred_rate};
}

std::string mic_rate_warning(double mic_rate, double engine_rate) {
    // Rounding the engine rate moves it by at most 0.5, so a microphone opened at the rounded rate
    // gives no warning: 44100 against 44100.4 is silent.
    if (std::fabs(mic_rate - engine_rate) <= 0.5) return {};
    return "mic rate " + rate_text(mic_rate) + " != engine rate " + rate_text(engine_rate) + " (no resampling)";
}

}  // namespace tessaphon::audio_io
