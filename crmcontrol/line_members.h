// The eight members of the control's line decoders differ only in the line they
// serve: its device and its position in the sample group (which also picks the
// descrambler).
#pragma once

namespace crmcontrol {

inline constexpr int kLineCount = 8;
inline constexpr int kLinesPerDevice = 4;

struct LineMember {
    int lineIndex = 1; // 1..8
    int device = 1;    // 1 for lines 1-4, 2 for lines 5-8
    int position = 1;  // 1..4: the LineNumber of events and the descrambler's position
};

constexpr LineMember lineMember(int lineIndex) {
    return {lineIndex, lineIndex <= kLinesPerDevice ? 1 : 2, (lineIndex - 1) % kLinesPerDevice + 1};
}

} // namespace crmcontrol
