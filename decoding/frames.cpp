/*
 * Checks and reads counted frames: finding the calling-number parameter with an accepted length,
 * verifying the digit boundaries, reading each digit's four data bits, reading single characters,
 * and judging a frame against the number kept so far. Frame position q maps to bit-string position
 * start + q - 1, and a frame position outside the frame or the string counts as missing.
 */
#include "decoding/frames.h"

#include "signalpath/bittext.h"

namespace decoding {

bool CountedFrame::matchesAt(int q, const Pattern& p) const {
    if (q < 1 || q + p.length - 1 > length())
        return false;
    return bits->matches(start + q - 1, p);
}

bool CountedFrame::passesBoundaryChecks() const {
    // For n = 3 the boundaries are tested at 26 and 36, covering digit 1's upper nibble at 26..29,
    // its stop bit at 30 and digit 2's start bit at 31; the tail of digit 3 is then tested at 46.
    for (int k = 0; k <= n - 2; ++k)
        if (!matchesAt(26 + kCharacterBits * k, DigitBoundaryPattern))
            return false;
    return matchesAt(kCharacterBits * n + 16, LastDigitTailPattern);
}

int CountedFrame::digitValue(int h) const {
    int value = 0;
    // For h = 1, data bits 0..3 sit at frame positions 22..25, just after the start bit at 21.
    const int first = start + kCharacterBits * h + 11; // frame position 10h + 12
    for (int j = 0; j < 4; ++j) {
        const int pos = first + j;
        const bool inFrame = pos - start + 1 <= length();
        // A bit outside the frame or the string adds nothing, so a missing character counts as
        // "0".
        if (inFrame && pos >= 1 && pos <= bits->size() && bits->bit(pos))
            value += 1 << j;
    }
    return value;
}

bool DigitExtraction(const CountedFrame& frame, std::string& number) {
    bool digitError = false;
    for (int h = 1; h <= frame.n; ++h) {
        const int v = frame.digitValue(h);
        if (v > 9)
            digitError = true;
        else
            number += static_cast<char>('0' + v);
    }
    return digitError;
}

std::optional<std::uint8_t> characterAt(const BitString& bits, int pos) {
    if (pos < 1 || pos + kCharacterBits - 1 > bits.size())
        return std::nullopt;
    const std::uint64_t character = bits.field(pos, kCharacterBits);
    // Bit 0 is the start bit and must be 0; bit 9 is the stop bit and must be 1.
    if ((character & 1) != 0 || (character >> (kCharacterBits - 1)) == 0)
        return std::nullopt;
    return static_cast<std::uint8_t>(character >> 1);
}

bool digitCharacterAt(const BitString& bits, int pos) {
    const auto byte = characterAt(bits, pos);
    return byte && *byte >= '0' && *byte <= '9';
}

std::optional<CountedFrame> findCountedFrame(const BitString& bits, int first, int last,
                                             CountedFrameLengths lengths) {
    const PositionSet matches = bits.positionsOf<NumberParameterPattern>();
    for (int p = matches.firstIn(first, last); p != 0; p = matches.firstIn(p + 1, last)) {
        // p + 18 is the last data bit of the length character; later matches lie further on and
        // would be cut off too, so the search ends.
        if (p + 18 > bits.size())
            return std::nullopt;
        std::array<char, 8> lengthText;
        const int n = signalpath::BinarydenDesimale(bits.text(p + 11, 8, lengthText));
        if (n >= lengths.minimum && n <= lengths.maximum)
            return CountedFrame{&bits, p, n};
    }
    return std::nullopt;
}

FrameMarks judgeFrame(const CountedFrame& frame, std::string& DecodedNumber,
                      std::string& KeptNumber, int minimumDigits) {
    FrameMarks marks;
    DecodedNumber.clear();
    marks.digitError = DigitExtraction(frame, DecodedNumber);
    marks.lengthError =
        !(frame.n >= minimumDigits && static_cast<int>(DecodedNumber.size()) == frame.n);
    // A frame that reads the kept number is not new; any other reading replaces the kept one.
    if (DecodedNumber != KeptNumber) {
        KeptNumber = DecodedNumber;
        marks.isNew = true;
    }
    return marks;
}

} // namespace decoding
