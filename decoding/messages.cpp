#include "decoding/messages.h"

#include "signalpath/bittext.h"

#include <array>
#include <bit>

namespace decoding {

bool checksumHolds(const BitString& bits, int bodyAt, std::uint8_t type, int length) {
    unsigned sum = type + static_cast<unsigned>(length);
    // The body, then the checksum character.
    for (int i = 0; i <= length; ++i) {
        const auto byte = characterAt(bits, bodyAt + kCharacterBits * i);
        if (!byte)
            return false;
        sum += *byte;
    }
    return (sum & 0xFF) == 0;
}

std::optional<int> provenMessageLength(const BitString& bits, int typeAt, std::uint8_t type) {
    const auto typeByte = characterAt(bits, typeAt);
    if (!typeByte || *typeByte != type)
        return std::nullopt;
    const auto length = characterAt(bits, typeAt + kCharacterBits);
    if (!length || !checksumHolds(bits, typeAt + 2 * kCharacterBits, type, *length))
        return std::nullopt;
    return *length;
}

bool numberParameterProven(const BitString& bits, int parameterAt) {
    const auto type = characterAt(bits, parameterAt);
    if (!type || *type != kNumberParameterType)
        return false;
    // The message's type and length characters, then at least this parameter's.
    for (int typeAt = parameterAt - 2 * kCharacterBits; typeAt >= 1; typeAt -= kCharacterBits) {
        const auto length = provenMessageLength(bits, typeAt, kMultipleDataMessageType);
        if (!length)
            continue;
        // Parameter by parameter, each its type, its length and as many characters.
        const int bodyEnd = typeAt + kCharacterBits * (2 + *length);
        int at = typeAt + 2 * kCharacterBits;
        while (at < parameterAt) {
            const auto parameterLength = characterAt(bits, at + kCharacterBits);
            if (!parameterLength)
                break;
            at += kCharacterBits * (2 + *parameterLength);
        }
        if (at != parameterAt)
            continue;
        const auto parameterLength = characterAt(bits, at + kCharacterBits);
        return parameterLength && at + kCharacterBits * (2 + *parameterLength) <= bodyEnd;
    }
    return false;
}

bool plausibleDateTime(const BitString& bits, int pos) {
    std::array<int, kDateTimeCharacters / 2> fields{};
    for (int i = 0; i < kDateTimeCharacters; ++i) {
        const auto byte = characterAt(bits, pos + kCharacterBits * i);
        if (!byte || *byte < '0' || *byte > '9')
            return false;
        fields[i / 2] = 10 * fields[i / 2] + (*byte - '0');
    }
    const auto [month, day, hour, minute] = fields;
    return month >= 1 && month <= 12 && day >= 1 && day <= 31 && hour <= 23 && minute <= 59;
}

CountedFrame SingleDataFrame::number() const {
    return CountedFrame{message.bits, message.start + kCharacterBits * kDateTimeCharacters,
                        message.n - kDateTimeCharacters};
}

namespace {

// The frame of the single-data header at p, when its length character lies in the
// string, gives a number of `lengths` digits and is followed by as many digit
// characters as it counts.
std::optional<SingleDataFrame> singleDataFrameAt(const BitString& bits, int p,
                                                 CountedFrameLengths lengths) {
    if (p + kSingleDataLengthAt + 7 > bits.size())
        return std::nullopt;
    std::array<char, 8> lengthText;
    const int length =
        signalpath::BinarydenDesimale(bits.text(p + kSingleDataLengthAt, 8, lengthText));
    const int n = length - kDateTimeCharacters;
    if (n < lengths.minimum || n > lengths.maximum)
        return std::nullopt;
    const SingleDataFrame frame{CountedFrame{&bits, p + kSingleDataTypeAt, length}};
    if (!frame.message.passesBoundaryChecks())
        return std::nullopt;
    return frame;
}

// Ten marks, the type character and the length character of a single-data message of
// the given length: the 30 characters before its first date-and-time digit.
Pattern singleDataHeader(int length) {
    return Pattern::ofBits((std::uint64_t{1} << kCharacterBits) - 1, kCharacterBits)
        .then(characterPattern(kSingleDataMessageType))
        .then(characterPattern(static_cast<std::uint8_t>(length)));
}
constexpr int kSingleDataHeaderBits = 3 * kCharacterBits;

// A single-data message whose header began before the string, read from its first
// date-and-time digit at p (1..30) on, when the message proves itself (see
// findSingleDataFrame).
std::optional<SingleDataFrame> provenSingleDataFrameAt(const BitString& bits, int p, int run,
                                                       CountedFrameLengths lengths) {
    // The checksum after the digits may itself read as a digit.
    for (const int length : {run, run - 1}) {
        const int n = length - kDateTimeCharacters;
        if (n < lengths.minimum || n > lengths.maximum)
            continue;
        if (p > 1 && !bits.matchesClipped(p - kSingleDataHeaderBits, singleDataHeader(length)))
            continue;
        if (!plausibleDateTime(bits, p) || !checksumHolds(bits, p, kSingleDataMessageType, length))
            continue;
        return SingleDataFrame{CountedFrame{&bits, p - 2 * kCharacterBits, length}};
    }
    return std::nullopt;
}

// The positions 1..30 at which a digit character starts, position p in bit p - 1: the
// digit tests of digitCharacterAt made on the string's first word at once, as every
// bit pass is searched for a cut header.
std::uint64_t digitStartsInHeaderReach(const BitString& bits) {
    static_assert(kSingleDataHeaderBits + kCharacterBits <= 64);
    const std::uint64_t x = bits.field(1, 64); // characters past the end read as 0
    const std::uint64_t o = ~x;
    // Start bit 0, data bits 4..7 of an ASCII digit (1, 1, 0, 0) and the stop bit, and
    // a low nibble of 9 or less: data bit 3 clear, or data bits 1 and 2.
    const std::uint64_t digits =
        o & x >> 5 & x >> 6 & o >> 7 & o >> 8 & x >> 9 & (o >> 4 | (o >> 2 & o >> 3));
    return digits & ((std::uint64_t{1} << kSingleDataHeaderBits) - 1);
}

// The header's ten marks, then its type character and the length's start bit.
constexpr Pattern kAfterHeaderMarks{"00010000010"};
static_assert(MarkRunPattern.then(kAfterHeaderMarks).bits == SdmfHeaderPattern.bits &&
              MarkRunPattern.then(kAfterHeaderMarks).length == SdmfHeaderPattern.length);

} // namespace

std::optional<SingleDataFrame> findSingleDataFrame(const BitString& bits, int first, int last,
                                                   CountedFrameLengths lengths) {
    // A header cut by the string's start leaves the first digit within its reach.
    const int longest = kDateTimeCharacters + lengths.maximum + 1; // with the checksum
    for (std::uint64_t starts = digitStartsInHeaderReach(bits); starts != 0; starts &= starts - 1) {
        const int p = std::countr_zero(starts) + 1;
        int run = 1;
        while (run < longest && digitCharacterAt(bits, p + kCharacterBits * run))
            ++run;
        if (auto frame = provenSingleDataFrameAt(bits, p, run, lengths))
            return frame;
    }
    // Most strings have no mark run to begin a header.
    const PositionSet marks = bits.runsOfOnes<MarkRunPattern.length>();
    if (marks.firstIn(first, last) == 0)
        return std::nullopt;
    const PositionSet headers =
        marks & bits.positionsOf<kAfterHeaderMarks>().before(MarkRunPattern.length);
    for (int p = headers.firstIn(first, last); p != 0; p = headers.firstIn(p + 1, last))
        if (auto frame = singleDataFrameAt(bits, p, lengths))
            return frame;
    return std::nullopt;
}

} // namespace decoding
