#include "component/line_decoder.h"

#include "decoding/capture_correction.h"
#include "decoding/frames.h"
#include "decoding/messages.h"

#include <algorithm>

namespace component {

using decoding::BitString;
using decoding::CountedFrame;

namespace {

constexpr int kLengthBits = 8;
constexpr int kNumberLengthAt = 11;

// The length character's data bits from pos, when all of them are in the string.
std::optional<int> lengthAt(const BitString& bits, int pos) {
    if (pos + kLengthBits - 1 > bits.size())
        return std::nullopt;
    return static_cast<int>(bits.field(pos, kLengthBits));
}

} // namespace

FrameSearch searchFrame(const BitString& bits, int last, int& n) {
    const decoding::PositionSet single = bits.positionsOf<decoding::SdmfHeaderPattern>();
    const decoding::PositionSet number = bits.positionsOf<decoding::NumberParameterPattern>();
    const decoding::PositionSet either = single | number;
    for (int p = either.firstIn(1, last); p != 0; p = either.firstIn(p + 1, last)) {
        if (single.contains(p)) {
            if (const auto length = lengthAt(bits, p + decoding::kSingleDataLengthAt))
                n = *length - decoding::kDateTimeCharacters;
            // A single-data header ends the search whatever its length says.
            return {CountedFrame{&bits, p + decoding::kSingleDataNumberFrameAt, n}, true};
        }
        if (const auto length = lengthAt(bits, p + kNumberLengthAt))
            n = *length;
        if (n >= kFewestDigits && n <= kMostDigits)
            return {CountedFrame{&bits, p, n}, false};
    }
    return {};
}

bool provenByItsMessage(const FrameSearch& found) {
    if (!found.frame)
        return false;
    const CountedFrame& frame = *found.frame;
    if (!found.singleData)
        return decoding::numberParameterProven(*frame.bits, frame.start);
    // The frame's digits follow the date and time, which follow the type and length.
    const int typeAt = frame.start - decoding::kCharacterBits * decoding::kDateTimeCharacters;
    const auto length =
        decoding::provenMessageLength(*frame.bits, typeAt, decoding::kSingleDataMessageType);
    return length && *length == frame.n + decoding::kDateTimeCharacters;
}

std::optional<std::string> readFrame(const FrameSearch& found) {
    if (!found.frame)
        return std::nullopt;
    // A single-data message shorter than its date and time leaves its frame no room
    // for the last digit's tail: the frame has no call.
    const CountedFrame& frame = *found.frame;
    if (frame.n < 0)
        return std::nullopt;
    if (!frame.passesBoundaryChecks())
        return std::nullopt;
    std::string number;
    if (decoding::DigitExtraction(frame, number))
        return std::nullopt;
    return number;
}

void removeSlowSwing(std::span<const int> x, std::vector<int>& out) {
    const int n = static_cast<int>(x.size());
    out.resize(x.size());
    long sum = 0;
    int from = 0, to = 0; // the samples summed: [from, to)
    for (int i = 0; i < n; ++i) {
        const int wantFrom = std::max(0, i - kSlowSwingSpan / 2);
        const int wantTo = std::min(n, i + kSlowSwingSpan / 2);
        while (to < wantTo)
            sum += x[to++];
        while (from < wantFrom)
            sum -= x[from++];
        const long count = to - from;
        // The mean rounded to the nearest integer, halves away from zero.
        const long mean = (2 * sum + (sum >= 0 ? count : -count)) / (2 * count);
        out[i] = x[i] - static_cast<int>(mean);
    }
}

LineDecoder::LineDecoder()
    : toneInput_(kCaptureSamples), decisions_(kCaptureSamples), passes_(kDecoderPasses) {}

std::optional<std::string> LineDecoder::DecodeLineCallerId(std::span<int> CaptureBuffer,
                                                           int position, int ZeroLevel) {
    if (CaptureBuffer.size() < kCaptureSamples)
        return std::nullopt;
    const std::span<int> samples = CaptureBuffer.first(kCaptureSamples);
    if (!decoding::correctAndGate(samples, position, ZeroLevel))
        return std::nullopt;
    removeSlowSwing(samples, toneInput_);
    decisions_.decide(toneInput_, signalpath::toneBitSingleState);
    passes_.reset(decisions_);
    return searchPasses(passes_);
}

std::optional<std::string> LineDecoder::searchPasses(decoding::BitPasses& passes) {
    int n = 0;
    for (int pass = 0; pass < static_cast<int>(kDecoderPasses.size()); ++pass) {
        const decoding::PassPlan& plan = kDecoderPasses[pass];
        for (int o = plan.firstOffset; o <= plan.lastOffset; ++o) {
            const BitString& bits = passes.bitPass(pass, o);
            const FrameSearch found = searchFrame(bits, plan.lastBit, n);
            // The number is read anew at every offset, so digits of a frame that
            // failed cannot reach the next one. A frame whose message does not prove
            // it (a bit misread anywhere in it, or a capture read around a wrong
            // level) raises nothing: the search goes on, as most offsets read the
            // whole message right when any does.
            auto number = readFrame(found);
            if (number && provenByItsMessage(found))
                return number;
        }
    }
    return std::nullopt;
}

} // namespace component
