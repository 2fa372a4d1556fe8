// What the register image holds of each memory area and how far the line
// reaches into it, in link mode (one address byte) and in relay mode, taken
// from the driver's own constants. The host checks its variables against it
// and README's area table is checked against it.
#ifndef TARVIK_TOOLS_AREA_REACH_H
#define TARVIK_TOOLS_AREA_REACH_H

#include <QtCore/QString>

namespace tool_options
{

struct AreaReach {
    int area = 0;
    bool bits = false;  // bit area (addresses are bits) or word area (words)
    int imageLast = -1; // highest address of the image; -1 for no area
    int linkLast = -1;  // highest address a link frame names
    int relayLast = -1; // highest address a relay frame names

    int lastIn(bool relay) const { return relay ? relayLast : linkLast; }
    QString unit() const { return bits ? QStringLiteral("bits") : QStringLiteral("words"); }
};

// Areas 0..9; any other area gives imageLast -1.
AreaReach areaReach(int area);

// An address as the driver's address text of its area: for areas 0..4 the
// word in decimal and the bit as one hex digit (bit 202 is "12A"), plain
// decimal otherwise.
QString addressText(int area, int address);

// "bits 0..767 (\"00\"..\"47F\")" or "words 0..63": a range of an area.
QString rangeText(int area, int first, int last);

} // namespace tool_options

#endif
