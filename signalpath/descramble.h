// The device scrambles each line's byte by its position in the sample group;
// these turn a raw byte back into the line's sample value (and, for the stand-in,
// the other way round).
#pragma once

#include <cstdint>

namespace signalpath {

using RawSample = std::uint8_t;
using SampleValue = std::uint8_t;

// Position 1..4 of a byte inside its sample group; it alone selects the scrambling.
constexpr int kLinePositions = 4;

// The bits each position inverts before the device swaps the byte's nibbles.
constexpr std::uint8_t lineMask(int position) {
    constexpr std::uint8_t masks[kLinePositions] = {0xAA, 0x1F, 0x3C, 0xF8};
    return masks[position - 1];
}

// The descramblers of positions 1 to 4, by the control's names for them: the sample
// value of raw byte r is the nibbles of (r XOR the position's mask) exchanged. The
// control's callers read the value as decimal text; here it stays a number.
constexpr SampleValue descrambleMasked(std::uint8_t mask, RawSample r) {
    const unsigned y = r ^ mask;
    return static_cast<SampleValue>(((y & 0x0F) << 4) | (y >> 4));
}
constexpr SampleValue cozucu_3A(RawSample r) {
    return descrambleMasked(lineMask(1), r);
}
constexpr SampleValue cozucu_3B(RawSample r) {
    return descrambleMasked(lineMask(2), r);
}
constexpr SampleValue cozucu_3C(RawSample r) {
    return descrambleMasked(lineMask(3), r);
}
constexpr SampleValue cozucu_3D(RawSample r) {
    return descrambleMasked(lineMask(4), r);
}

// Sample value of raw byte r at position 1..4, through that position's descrambler.
constexpr SampleValue descramble(int position, RawSample r) {
    switch (position) {
    case 1:
        return cozucu_3A(r);
    case 2:
        return cozucu_3B(r);
    case 3:
        return cozucu_3C(r);
    default:
        return cozucu_3D(r);
    }
}

// The raw byte the device sends for sample value v at position 1..4.
constexpr RawSample scramble(int position, SampleValue v) {
    const unsigned swapped = ((v & 0x0F) << 4) | (v >> 4);
    return static_cast<RawSample>(swapped ^ lineMask(position));
}

} // namespace signalpath
