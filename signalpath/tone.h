// The bit decision on six-sample windows (two Goertzel bins, 2200 Hz space and
// 1200 Hz mark at 8000 samples per second) and the mark test of one report's
// samples of a line.
#pragma once

#include <array>
#include <string>

namespace signalpath {

// Six consecutive zero-corrected samples, oldest first.
using ToneWindow = std::array<double, 6>;

// Per line: the 16 zero-corrected samples of the latest report, then a copy of
// the 16th. The mark test reads entries 0..15 only.
using DetectionBuffer = std::array<int, 17>;

// Goertzel coefficients 2 cos(2 pi f / 8000): bin 0 near 2192 Hz, bin 1 near 1181 Hz.
inline constexpr std::array<double, 2> kToneCoefficients = {-0.3, 1.2};

// How the recurrence keeps its state: the control keeps every value in double
// precision; the caller-ID component rounds each new value to single precision
// before it becomes the kept state.
enum class ToneState { Double, Single };

// Every working value of one decision, for callers that want to see why.
struct ToneAnalysis {
    std::array<double, 2> magnitude{};  // m(k)
    float maximum = 0.0f;               // M, kept in single precision
    int strongest = 0;                  // K; a tie goes to bin 1
    std::array<double, 2> normalised{}; // n(k) = m(k) / M * 7, or 0 when M is 0
    char bit = '0';
};

// The decision on one window, every step rounded to double in the given order.
ToneAnalysis analyseTone(const ToneWindow& x, ToneState state = ToneState::Double);

// '1' when the mark bin is the stronger one and the normalised magnitudes differ:
// always analyseTone(x).bit, found without the roots and divisions where the two
// bins are far from a tie.
char toneBit(const ToneWindow& x, ToneState state);
// The control's bit decision, which its decoders, its mark test and the viewer's
// decoders make on every window: the character it adds to a bit string.
inline char cozucu_g(const ToneWindow& x) {
    return toneBit(x, ToneState::Double);
}
// The caller-ID component's decision.
inline char toneBitSingleState(const ToneWindow& x) {
    return toneBit(x, ToneState::Single);
}

// The mark test's trials of a report's samples: trial a (0..4) reads the windows at
// entries a..a+5 and a+6..a+11, so together they read entries 0..15. A test passes
// only when every trial shows what it looks for.
inline constexpr int kMarkTrials = 5;
constexpr bool allTrials(int count) {
    return count >= kMarkTrials;
}

// The two decisions of each trial.
using TrialPairs = std::array<std::array<char, 2>, kMarkTrials>;
TrialPairs trialPairs(const DetectionBuffer& b, char (*decide)(const ToneWindow&));

// The trials whose two windows both read "1".
int countMarkTrials(const DetectionBuffer& b);

// The kept result: True at every trial, False at none, otherwise unchanged.
constexpr bool nextMarkDetected(bool previous, int trials) {
    if (allTrials(trials))
        return true;
    if (trials <= 0)
        return false;
    return previous;
}

// The control's tone window and bit string as its mark test leaves them: the last
// window of the trials, and an empty string.
struct ToneWorkspace {
    signalpath::ToneWindow ToneWindow{};
    std::string BitString;

    // The mark test of one line: leaves ToneWindow holding entries 10..15 and
    // BitString empty, and updates that line's MarkDetected. Returns how many of the
    // five trials showed the mark.
    int DetectMark(const DetectionBuffer& b, bool& markDetected);
};

} // namespace signalpath
