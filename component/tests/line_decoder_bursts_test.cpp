// The component's decoder over caller-ID bursts of the stand-in and of an independent
// transmitter, spandsp's CLASS one, as a line carries them: with or without line
// noise, read at the line's level or a little off it.
#include "component/line_decoder.h"
#include "signalpath/descramble.h"
#include "signalpath/tone.h"
#include "standin/callerid_burst.h"
#include "standin/tests/spandsp_burst.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <iostream>
#include <random>

namespace component {
namespace {

using standin::MessageFormat;

// The burst as zero-centred line values at a peak of about 48, from `lead` samples of
// mark before its message on.
std::vector<int> fromMessage(bool spandsp, MessageFormat format, const standin::CallInfo& call,
                             int lead) {
    std::vector<int> x;
    if (spandsp) {
        // Its peak is 4554 of 32767.
        for (const std::int16_t v : standin::testing::spandspBurst(format, call))
            x.push_back(static_cast<int>(std::lround(v * 48.0 / 4554.0)));
    } else {
        const standin::Signal s = standin::synthesizeBurst(format, call);
        x.assign(s.begin(), s.end());
    }
    // The message begins at the first space after the long run of marks.
    int marks = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i + 6 < x.size() && start == 0; ++i) {
        signalpath::ToneWindow w;
        std::copy(x.begin() + static_cast<long>(i), x.begin() + static_cast<long>(i) + 6,
                  w.begin());
        if (signalpath::cozucu_g(w) == '1')
            ++marks;
        else if (marks > 400)
            start = i;
        else
            marks = 0;
    }
    x.erase(x.begin(), x.begin() + static_cast<long>(start) - lead);
    return x;
}

// Every number is raised whole and never another: clean or over line noise of rms 10
// (on a peak of 48), read at the line's level or 8 off it, the capture beginning at
// several points of the marks before the message (305 reports, 610 ms, hold the whole
// message). Each message proves its number by its checksum; with both the noise and
// the level off, a message may show a misread bit at every start offset, and then its
// call is not raised rather than raised unproven.
TEST(ComponentLineDecoderBursts, RaiseEveryNumberAndNoOther) {
    const char* const numbers[] = {"112", "5551234", "3125550100", "05321234567", "9053212345678"};
    LineDecoder decoder;
    std::mt19937 rng(5);
    int offLevelNoisy = 0;
    int offLevelNoisyRaised = 0;
    for (const bool spandsp : {false, true}) {
        for (int kind = 0; kind < 3; ++kind) {
            const MessageFormat format =
                kind == 0 ? MessageFormat::SingleData : MessageFormat::MultipleData;
            for (const char* number : numbers) {
                const standin::CallInfo call{"12101234", number, kind == 2 ? "AYSE YILMAZ" : ""};
                for (const int lead : {170, 900}) {
                    const std::vector<int> burst = fromMessage(spandsp, format, call, lead);
                    for (const double noise : {0.0, 10.0}) {
                        std::normal_distribution<double> gauss(0.0, noise);
                        std::vector<int> x = burst;
                        if (noise > 0)
                            for (int& v : x)
                                v += static_cast<int>(std::lround(gauss(rng)));
                        for (const int levelError : {-8, 0, 8}) {
                            const int position = static_cast<int>(rng() % 4) + 1;
                            std::vector<int> buffer(kCaptureSamples + 1, 0);
                            for (int i = 0; i < kCaptureSamples; ++i) {
                                const int v =
                                    128 + levelError + (i < static_cast<int>(x.size()) ? x[i] : 0);
                                buffer[i] = signalpath::scramble(
                                    position,
                                    static_cast<signalpath::SampleValue>(std::clamp(v, 0, 255)));
                            }
                            const auto raised = decoder.DecodeLineCallerId(buffer, position, 128);
                            const std::string at =
                                std::string(spandsp ? "spandsp's " : "the stand-in's ") +
                                (kind == 0 ? "single-data" : "multiple-data") +
                                (kind == 2 ? " with a name" : "") + ", " + std::to_string(lead) +
                                " samples of marks, noise " + std::to_string(noise) +
                                ", level off by " + std::to_string(levelError);
                            if (noise > 0 && levelError != 0) {
                                ++offLevelNoisy;
                                offLevelNoisyRaised += raised.has_value();
                                if (raised) {
                                    EXPECT_EQ(*raised, number) << at;
                                }
                                continue;
                            }
                            EXPECT_EQ(raised, number) << at;
                        }
                    }
                }
            }
        }
    }
    std::cout << "[ measure  ] noise of rms 10 and the level 8 off: " << offLevelNoisyRaised
              << " of " << offLevelNoisy << " calls raised, none with another number\n";
}

} // namespace
} // namespace component
