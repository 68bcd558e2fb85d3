/*
 * Word-level operations of BitString and PositionSet: building from text, copying a slice,
 * matching and reading fields at 1-based positions, and combining and searching position sets.
 * Position i + 1 lives in bit i of the word array. Every unaligned read goes through wordAt, which
 * returns 64 bits from any bit offset and zeros past the array's end, so reads near the end need
 * no special case.
 */
#include "decoding/bit_string.h"

#include <bit>

namespace decoding {

namespace {

constexpr int kWords = BitString::kWords;

// Bits i .. i + 63 of a word array (zero beyond its end), for i >= 0.
template <std::size_t N> std::uint64_t wordAt(const std::array<std::uint64_t, N>& w, int i) {
    const int q = i >> 6;
    const int r = i & 63;
    if (q >= static_cast<int>(N))
        return 0;
    const std::uint64_t low = w[q] >> r;
    // With r == 0 the next word would be shifted by 64, which is undefined, so the aligned word is
    // returned alone; for i = 70, q = 1 and r = 6 give w[1] >> 6 | w[2] << 58.
    if (r == 0 || q + 1 >= static_cast<int>(N))
        return low;
    return low | (w[q + 1] << (64 - r));
}

} // namespace

BitString BitString::fromText(std::string_view text) {
    BitString s;
    const std::size_t n = text.size() < kCapacity ? text.size() : kCapacity;
    for (std::size_t i = 0; i < n; ++i)
        s.push(text[i] == '1');
    return s;
}

void BitString::clear() {
    words_.fill(0);
    size_ = 0;
}

void BitString::assignPart(const BitString& source, int skip, int count) {
    for (int w = 0; w < kWords; ++w) {
        const int first = 64 * w;
        std::uint64_t bits = first < count ? wordAt(source.words_, skip + first) : 0;
        // Only the word holding the slice's end is masked, so bits past count stay 0, as
        // positionsOf and runsOfOnes expect; for count = 70, word 1 keeps its low 6 bits.
        if (count - first < 64 && count - first > 0)
            bits &= (std::uint64_t{1} << (count - first)) - 1;
        words_[w] = bits;
    }
    // The spare word is cleared so that reads across the last word see zeros.
    words_[kWords] = 0;
    size_ = count;
}

bool BitString::matches(int pos, const Pattern& p) const {
    if (pos < 1 || pos + p.length - 1 > size_)
        return false;
    return field(pos, p.length) == p.bits;
}

bool BitString::matchesClipped(int pos, const Pattern& p) const {
    if (pos >= 1)
        return matches(pos, p);
    // For pos = -2 and a 10-character pattern, skip = 3 and kept = 7: the string's first 7
    // characters are compared with pattern bits 3..9.
    const int skip = 1 - pos;
    const int kept = p.length - skip;
    if (kept < 1 || kept > size_)
        return false;
    return field(1, kept) == ((p.bits >> skip) & ((std::uint64_t{1} << kept) - 1));
}

std::uint64_t BitString::field(int pos, int count) const {
    const std::uint64_t v = wordAt(words_, pos - 1);
    // A mask for 64 characters would need a shift by 64, so the whole word is returned.
    return count >= 64 ? v : v & ((std::uint64_t{1} << count) - 1);
}

std::string BitString::text() const {
    std::string t(static_cast<std::size_t>(size_), '0');
    for (int pos = 1; pos <= size_; ++pos)
        t[pos - 1] = at(pos);
    return t;
}

PositionSet PositionSet::before(int k) const {
    PositionSet r;
    for (int w = 0; w <= kWords; ++w)
        r.words_[w] = wordAt(words_, 64 * w + k);
    return r;
}

PositionSet PositionSet::operator&(const PositionSet& o) const {
    PositionSet r;
    for (int w = 0; w <= kWords; ++w)
        r.words_[w] = words_[w] & o.words_[w];
    return r;
}

PositionSet PositionSet::operator|(const PositionSet& o) const {
    PositionSet r;
    for (int w = 0; w <= kWords; ++w)
        r.words_[w] = words_[w] | o.words_[w];
    return r;
}

int PositionSet::firstIn(int first, int last) const {
    if (first < 1)
        first = 1;
    if (last > BitString::kCapacity)
        last = BitString::kCapacity;
    for (int i = first - 1; i <= last - 1;) {
        const std::uint64_t w = words_[i >> 6] >> (i & 63);
        if (w != 0) {
            const int found = i + std::countr_zero(w);
            // A set bit found past last means there is none in range, since later bits only lie
            // further on.
            return found <= last - 1 ? found + 1 : 0;
        }
        // The rest of this word is empty, so the scan jumps to the next word's first bit.
        i = (i | 63) + 1;
    }
    return 0;
}

} // namespace decoding
