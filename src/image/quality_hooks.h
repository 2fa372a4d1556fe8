// What the exchange path and the host's writes record of value quality
// (image/quality.h): the reply processing, the reply store, the write-through
// and the per-station cells call these hooks, which are the records'
// functions themselves.
#ifndef TARVIK_IMAGE_QUALITY_HOOKS_H
#define TARVIK_IMAGE_QUALITY_HOOKS_H

#include "image/quality.h"

namespace quality::hook
{

#ifdef TARVIK_BENCH_WITHOUT_QUALITY
// A benchmark-only build (CMake option TARVIK_BENCH_WITHOUT_QUALITY, refused
// together with the tests): nothing is recorded, no clock is read and every
// stamp is 0, so that scripts/bench can tell what recording quality adds to
// an exchange. Never a build to ship.
inline Stamp clockNow()
{
    return 0;
}
inline Stamp storeStamp(Records &, Stamp)
{
    return 0;
}
inline void stampRecords(quint64 *, qint64, Stamp) {}
inline void storedCell(RegisterImage &, int, Stamp, bool) {}
inline void hostSetImage(RegisterImage &, int, qint64, qint64) {}
inline void hostSetCell(RegisterImage &, int, quint8) {}
inline void writeAcknowledged(RegisterImage &, const RW_VAR &, bool, bool, Stamp) {}
inline void writeLost(RegisterImage &, const RW_VAR &, bool) {}
inline void dropped(RegisterImage &, bool, int, Stamp) {}
#else
using quality::clockNow;
using quality::dropped;
using quality::hostSetCell;
using quality::hostSetImage;
using quality::stampRecords;
using quality::storedCell;
using quality::storeStamp;
using quality::writeAcknowledged;
using quality::writeLost;
#endif

} // namespace quality::hook

#endif
