// The fixed-frame decoder of a line run by itself over a capture's zero-corrected
// samples, for tests and fuzz targets: the control runs it only at the end of a
// counted-frame run, on that run's bit passes. Here it gets passes of its own, made as
// the line decoder makes them, after the gate the procedure applies again.
#pragma once

#include "crmcontrol/line_decoder.h"
#include "decoding/bit_pass.h"
#include "decoding/running_mean_gate.h"

#include <optional>
#include <span>
#include <string>

namespace crmcontrol::testing {

// Nothing for fewer than 1,792 samples or a capture the gate refuses.
inline std::optional<std::string> fixedFrameDecoderAlone(LineDecoder& decoder,
                                                         std::span<const int> corrected) {
    decoder.KeptNumber.clear();
    if (corrected.size() < kCaptureSamples)
        return std::nullopt;
    const std::span<const int> samples = corrected.first(kCaptureSamples);
    if (!decoding::RunningMeanGate::passes(samples))
        return std::nullopt;
    decoding::WindowDecisions decisions(kCaptureSamples);
    decisions.decide(samples);
    decoding::DecidedBitPasses passes(kDecoderPasses);
    passes.reset(decisions);
    return decoder.FixedFrameDecoder(passes);
}

} // namespace crmcontrol::testing
