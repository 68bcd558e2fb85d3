// A bit string of the decoders, one "0"/"1" character per tone window, held one
// bit per character so that frame patterns can be looked for at every position of
// a string at once. Positions count from 1, as the frame layouts do.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace decoding {

// A fixed text of "0"/"1" characters compared character for character.
struct Pattern {
    std::uint64_t bits = 0; // character j + 1 in bit j
    int length = 0;

    // Texts longer than 64 characters or holding other characters do not compile
    // when used in a constant expression.
    consteval explicit Pattern(std::string_view text) : length(static_cast<int>(text.size())) {
        if (text.empty() || text.size() > 64)
            throw "a pattern has 1 to 64 characters";
        for (std::size_t j = 0; j < text.size(); ++j) {
            if (text[j] == '1')
                bits |= std::uint64_t{1} << j;
            else if (text[j] != '0')
                throw "a pattern holds only 0 and 1";
        }
    }

    // A pattern made at run time: `length` characters (1 to 64), character j + 1 in bit j.
    static constexpr Pattern ofBits(std::uint64_t bits, int length) {
        Pattern p;
        p.bits = bits;
        p.length = length;
        return p;
    }
    // This pattern followed by `next` (64 characters at most together).
    constexpr Pattern then(const Pattern& next) const {
        return ofBits(bits | next.bits << length, length + next.length);
    }

private:
    constexpr Pattern() = default;
};

class PositionSet;

class BitString {
public:
    // Enough for the longest bit pass of any decoder of the system (732 bits).
    static constexpr int kCapacity = 768;
    static constexpr int kWords = kCapacity / 64;

    BitString() = default;
    // Texts of other characters than "0" and "1" read those as "0"; longer ones are cut.
    static BitString fromText(std::string_view text);

    void clear();
    int size() const { return size_; }
    bool empty() const { return size_ == 0; }

    // Character at position pos (1..size()).
    bool bit(int pos) const {
        const int i = pos - 1;
        return (words_[i >> 6] >> (i & 63)) & 1;
    }
    char at(int pos) const { return bit(pos) ? '1' : '0'; }

    // True when the pattern stands at pos; a pattern that would reach outside the
    // string does not match.
    bool matches(int pos, const Pattern& p) const;
    // The same where the pattern may begin before the first character (pos below 1):
    // only its characters inside the string are compared, as in a string that starts
    // part-way into the pattern; at least one of them must be.
    bool matchesClipped(int pos, const Pattern& p) const;

    // The count characters from pos (count <= 64, all inside the string), character
    // pos in bit 0: the LSB-first reading of those characters.
    std::uint64_t field(int pos, int count) const;

    // The count characters from pos as text, written into out (count <= out.size()).
    template <std::size_t N>
    std::string_view text(int pos, int count, std::array<char, N>& out) const {
        for (int j = 0; j < count; ++j)
            out[j] = at(pos + j);
        return {out.data(), static_cast<std::size_t>(count)};
    }
    std::string text() const;

    // Every position at which the pattern P stands. The decoders look for their
    // patterns at every position of every bit pass: a pattern known when the code is
    // compiled is compared with shifts by constants.
    template <Pattern P> PositionSet positionsOf() const;
    // Every position at which Length (1 to 64) characters "1" in a row begin: the
    // positions of a pattern of that many ones, found in a few steps instead of one a
    // character (a mark run is looked for in every bit pass of every decoder).
    template <int Length> PositionSet runsOfOnes() const;

    // Appending, for the builders of bit passes.
    void push(bool one) {
        if (one)
            words_[size_ >> 6] |= std::uint64_t{1} << (size_ & 63);
        ++size_;
    }
    void setWord(int w, std::uint64_t bits) { words_[w] = bits; }
    // The count characters of source from position skip + 1 on (all inside it).
    void assignPart(const BitString& source, int skip, int count);
    void setSize(int n) { size_ = n; }

private:
    // One spare word so that reads across the last word need no test.
    std::array<std::uint64_t, kWords + 1> words_{};
    int size_ = 0;

    friend class PositionSet;
};

// A set of positions 1..BitString::kCapacity, as found by BitString::positionsOf.
class PositionSet {
public:
    // The positions p for which p + k is in this set (k >= 0).
    PositionSet before(int k) const;
    PositionSet operator&(const PositionSet& o) const;
    PositionSet operator|(const PositionSet& o) const;
    bool contains(int pos) const {
        const int i = pos - 1;
        return i >= 0 && i < BitString::kCapacity && ((words_[i >> 6] >> (i & 63)) & 1);
    }
    // The smallest position in first..last, or 0 when there is none.
    int firstIn(int first, int last) const;

private:
    std::array<std::uint64_t, BitString::kWords + 1> words_{};

    friend class BitString;
};

namespace detail {
// Bits 64w + j .. 64w + j + 63 of a string, from its word w (lo) and the next (hi).
template <int J> constexpr std::uint64_t shifted(std::uint64_t lo, std::uint64_t hi) {
    if constexpr (J == 0)
        return lo;
    else
        return lo >> J | hi << (64 - J);
}

// The starts in one word at which P stands: each character of P compared at its
// shift, a "0" of P matching a 0.
template <Pattern P, int... J>
constexpr std::uint64_t patternStarts(std::uint64_t lo, std::uint64_t hi,
                                      std::integer_sequence<int, J...>) {
    return (~std::uint64_t{0} & ... &
            (shifted<J>(lo, hi) ^ (((P.bits >> J) & 1) ? 0 : ~std::uint64_t{0})));
}

// From runs of Have ones to runs of Length, in a word (lo) with the next word behind it
// (hi, whose own last bits go wrong, as they would need the word after it): a run of
// Have + step begins where runs of Have begin at p and at p + step; the step doubles
// Have while that does not pass Length, then tops it up.
template <int Have, int Length> constexpr void growRuns(std::uint64_t& lo, std::uint64_t& hi) {
    if constexpr (Have < Length) {
        constexpr int step = Have * 2 <= Length ? Have : Length - Have;
        lo &= lo >> step | hi << (64 - step);
        hi &= hi >> step;
        growRuns<Have + step, Length>(lo, hi);
    }
}
} // namespace detail

template <Pattern P> PositionSet BitString::positionsOf() const {
    PositionSet set;
    const int starts = size_ - P.length + 1; // positions 1..starts can hold the pattern
    if (starts <= 0)
        return set;
    const int used = (starts + 63) / 64;
    for (int w = 0; w < used; ++w) // the spare word keeps w + 1 in range
        set.words_[w] = detail::patternStarts<P>(words_[w], words_[w + 1],
                                                 std::make_integer_sequence<int, P.length>{});
    // Starts too late for the whole pattern are no matches.
    const int tail = starts - 64 * (used - 1);
    if (tail < 64)
        set.words_[used - 1] &= (std::uint64_t{1} << tail) - 1;
    return set;
}

template <int Length> PositionSet BitString::runsOfOnes() const {
    static_assert(Length >= 1 && Length <= 64);
    PositionSet set;
    const int used = (size_ + 63) / 64;
    for (int w = 0; w < used; ++w) {
        // The word with the next one behind it, so that runs may cross into it;
        // characters past the end are 0, so no run passes the end.
        std::uint64_t lo = words_[w];
        std::uint64_t hi = words_[w + 1];
        detail::growRuns<1, Length>(lo, hi);
        set.words_[w] = lo;
    }
    return set;
}

} // namespace decoding
