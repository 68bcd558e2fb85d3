#include "crmcontrol/line_decoder.h"

#include "decoding/capture_correction.h"
#include "decoding/messages.h"

namespace crmcontrol {

using decoding::BitString;
using decoding::CountedFrame;

LineDecoder::LineDecoder(int lineIndex)
    : member_(lineMember(lineIndex)), decisions_(kCaptureSamples), passes_(kDecoderPasses) {}

std::optional<std::string> LineDecoder::CountedFrameDecoder(std::span<int> CaptureBuffer,
                                                            int ZeroLevel) {
    KeptNumber.clear();
    if (CaptureBuffer.size() < kCaptureSamples)
        return std::nullopt; // not a capture: nothing to decode
    const std::span<int> samples = CaptureBuffer.first(kCaptureSamples);
    if (!decoding::correctAndGate(samples, member_.position, ZeroLevel))
        return std::nullopt;
    decisions_.decide(samples);
    passes_.reset(decisions_);
    return searchFrames(passes_);
}

std::optional<std::string> LineDecoder::searchFrames(decoding::BitPasses& passes) {
    if (auto number = searchCountedFrames(passes))
        return number;
    if (auto number = searchSingleDataFrames(passes))
        return number;
    return FixedFrameDecoder(passes);
}

std::optional<std::string> LineDecoder::searchCountedFrames(decoding::BitPasses& passes) {
    KeptNumber.clear();
    for (int pass = 0; pass < static_cast<int>(kDecoderPasses.size()); ++pass) {
        const decoding::PassPlan& plan = kDecoderPasses[pass];
        for (int o = plan.firstOffset; o <= plan.lastOffset; ++o) {
            const BitString& bits = passes.bitPass(pass, o);
            const auto frame =
                decoding::findCountedFrame(bits, kSearchFirst, kSearchLast, kCountedFrameLengths);
            if (!frame || !frame->passesBoundaryChecks())
                continue;
            if (decoding::judgeFrame(*frame, DecodedNumber, KeptNumber).accepted())
                return DecodedNumber;
        }
    }
    return std::nullopt;
}

std::optional<std::string> LineDecoder::searchSingleDataFrames(decoding::BitPasses& passes) {
    KeptNumber.clear();
    for (int pass = 0; pass < static_cast<int>(kDecoderPasses.size()); ++pass) {
        const decoding::PassPlan& plan = kDecoderPasses[pass];
        for (int o = plan.firstOffset; o <= plan.lastOffset; ++o) {
            // The date and time are checked as digits with the number, so that the
            // number is read from where the length character puts it.
            const auto frame = decoding::findSingleDataFrame(passes.bitPass(pass, o), kSearchFirst,
                                                             kSearchLast, kCountedFrameLengths);
            if (!frame)
                continue;
            if (decoding::judgeFrame(frame->number(), DecodedNumber, KeptNumber).accepted())
                return DecodedNumber;
        }
    }
    return std::nullopt;
}

namespace {

// A fixed frame is a number only where what the string shows before its first digit at
// p can be the calling-number parameter's type and length characters: whole, or cut
// by the string's start with at least data bit 5 of the length character shown. Below
// that a digit character ends like a length character, and the digits that follow
// another digit are the tail of a longer number or of a date and time.
constexpr int kFewestLengthBitsShown = 4;

bool numberParameterBefore(const decoding::BitString& bits, int p, int n) {
    using namespace decoding;
    if (p - 1 < kFewestLengthBitsShown)
        return false;
    const Pattern head =
        characterPattern(kNumberParameterType).then(characterPattern(static_cast<std::uint8_t>(n)));
    return bits.matchesClipped(p - kFixedFrameLead, head);
}

} // namespace

std::optional<std::string> LineDecoder::FixedFrameDecoder(decoding::BitPasses& passes) {
    using namespace decoding;
    KeptNumber.clear();
    for (int pass = 0; pass < static_cast<int>(kDecoderPasses.size()); ++pass) {
        const PassPlan& plan = kDecoderPasses[pass];
        for (int o = plan.firstOffset; o <= plan.lastOffset; ++o) {
            const BitString& bits = passes.bitPass(pass, o);
            // A condition that would read past the end of the string is not met:
            // the position sets hold only whole matches.
            // Both conditions need a mark run behind the first digit; most strings
            // of a line without a frame have none, and need no further search.
            const PositionSet markRuns = bits.runsOfOnes<MarkRunPattern.length>();
            if (markRuns.firstIn(kSearchFirst + kSevenMarkRunAt, kSearchLast + kElevenMarkRunAt) ==
                0)
                continue;
            const PositionSet eleven =
                bits.positionsOf<LeadingZeroDigitPattern>() & markRuns.before(kElevenMarkRunAt);
            const PositionSet seven =
                bits.positionsOf<DigitBoundaryPattern>().before(kSevenBoundaryAt) &
                markRuns.before(kSevenMarkRunAt);
            const PositionSet either = eleven | seven;
            int p = either.firstIn(kSearchFirst, kSearchLast);
            while (p != 0 && !numberParameterBefore(
                                 bits, p, eleven.contains(p) ? kElevenDigits : kSevenDigits))
                p = either.firstIn(p + 1, kSearchLast);
            if (p == 0)
                continue;
            // At p <= 20 the frame begins before the string's first character.
            const CountedFrame frame{&bits, p - kFixedFrameLead,
                                     eleven.contains(p) ? kElevenDigits : kSevenDigits};
            if (!frame.passesBoundaryChecks())
                continue;
            if (judgeFrame(frame, DecodedNumber, KeptNumber).accepted())
                return DecodedNumber;
        }
    }
    return std::nullopt;
}

LineDecoders::LineDecoders()
    : lines_{LineDecoder{1}, LineDecoder{2}, LineDecoder{3}, LineDecoder{4},
             LineDecoder{5}, LineDecoder{6}, LineDecoder{7}, LineDecoder{8}} {}

} // namespace crmcontrol
