// Caller-ID messages as a whole: the single-data message, whose number follows its
// date and time, and what proves a message where a capture has cut it. A message is
// its type character, a length character, as many body characters as that counts and
// a checksum character that brings the sum of all their bytes to 0 modulo 256; a run
// of digits alone proves neither where a message began nor where a number does.
#pragma once

#include "decoding/frames.h"

#include <cstdint>
#include <optional>

namespace decoding {

inline constexpr std::uint8_t kSingleDataMessageType = 0x04;
inline constexpr std::uint8_t kMultipleDataMessageType = 0x80;
inline constexpr std::uint8_t kNumberParameterType = 0x02;

// The body characters of the message whose type and length are given, from bodyAt on,
// then its checksum character: every one whole in the string, with its start and stop
// bits, and the bytes with the type and the length summing to 0 modulo 256.
bool checksumHolds(const BitString& bits, int bodyAt, std::uint8_t type, int length);

// The length of the message whose type character (of `type`) stands at typeAt, when
// its characters and checksum prove it (checksumHolds).
std::optional<int> provenMessageLength(const BitString& bits, int typeAt, std::uint8_t type);

// The calling-number parameter whose type character stands at parameterAt, as one of
// the parameters of a multiple-data message that the string shows whole (its type 0x80
// a whole number of characters before it, its parameters leading from there to this
// one, and its checksum holding).
bool numberParameterProven(const BitString& bits, int parameterAt);

// A single-data message: its header, the length character, then as many digit
// characters as the length says, the eight of the date and time (month, day, hour,
// minute) first and the number after them.
inline constexpr int kDateTimeCharacters = 8;
// From the header at p: the type character at p + 10 and the data bits of the
// length character at p + 21.
inline constexpr int kSingleDataTypeAt = 10;
inline constexpr int kSingleDataLengthAt = 21;
// The number read as a counted frame of its own begins at p + 90, so that its
// digits follow the last date-and-time character (at p + 100), which stands in its
// length character's place.
inline constexpr int kSingleDataNumberFrameAt =
    kSingleDataTypeAt + kCharacterBits * kDateTimeCharacters;

// Whether the eight date-and-time digits from pos read as a month, a day, an hour and
// a minute.
bool plausibleDateTime(const BitString& bits, int pos);

struct SingleDataFrame {
    // The type character, the length character and its L digits, laid out as a
    // counted frame (its first ten characters are not examined).
    CountedFrame message;

    // The number: digits kDateTimeCharacters + 1 .. L of the message.
    CountedFrame number() const;
};

// The first single-data message of the string that gives a number of `lengths` digits
// after the date and time, followed by that many digit characters (the boundary checks
// of its message frame):
// - behind a whole header at positions first..last, as it stands;
// - or, in a string that begins after the header's start (a capture that began late),
//   from the first date-and-time digit on, when the message proves itself there: the
//   date and time are a plausible month, day, hour and minute, the checksum after the
//   digits holds for type 0x04 and their count as its length, and what the string shows
//   of the header before the first digit (ten marks, the type character, the length
//   character) matches. Without its date and time a message proves nothing: a capture
//   that begins inside them yields no frame, and neither does a multiple-data message's
//   calling-number parameter, whose digits are followed by another parameter or by a
//   checksum that does not count them so.
std::optional<SingleDataFrame> findSingleDataFrame(const BitString& bits, int first, int last,
                                                   CountedFrameLengths lengths = {});

} // namespace decoding
