// The checks' own account of where each value of the register image came
// from, kept from what the checks saw happen (the replies DataCom judged good
// for a data frame, the exchanges it dropped, the host's writes, the writes
// acknowledged), never from the driver's quality records, and compared with
// what GetRegisterQuality and GetRegisterDataQuality report.
//
// Per unit (a bit of a bit area, a word of a word area), of the
// single-station image and of every station's cells:
//   - the event that last stored it: a good data reply covering it, or for a
//     word, a write carrying it that the controller acknowledged;
//   - whether the host set it since (a write into the image, a write put
//     through while the link was down, a write whose frame was built);
// and per image (single-station, or each station): its last dropped
// exchange. A unit is good in the model when it was stored after the last
// drop of its station and not set by the host since.
//
// Where the checks cannot tell exactly what the driver stored or confirmed,
// the model takes the more generous side (a store over the whole payload, a
// write acknowledged over every unit it carried), and where they cannot
// tell what the driver set, the less: so a range the driver reports GOOD is
// always good in the model, and a range holding a unit the model never saw
// stored is always UNREAD, whatever the driver did within its rules. The
// converse (good in the model, not GOOD in the driver) is left alone: the
// driver orders events of one millisecond pessimistically and confirms only
// the units that still show a write's values.
#ifndef TARVIK_FUZZ_QUALITY_MODEL_H
#define TARVIK_FUZZ_QUALITY_MODEL_H

#include "queue_snapshot.h"

#include <QtCore/QByteArray>
#include <QtCore/QtGlobal>

namespace fuzz
{
namespace quality_model
{

// The driver was reset: nothing stored, set or dropped.
void forget();

// A reply DataCom judged good stored the payload of a data frame of
// `dataLen` characters for `address` (a word area: four characters a word
// from it; a bit area: two a byte from the byte holding it).
void stored(bool multi, int station, int areaType, qint64 address, qint64 dataLen);
// An exchange with the station (any, in single-station mode) was dropped.
void dropped(bool multi, int station);
// The host set `units` bits or words from `address`.
void hostSet(bool multi, int station, int areaType, qint64 address, qint64 units);
// A write exchange ended with the controller's acknowledgement.
void acknowledged(bool multi, const Entry &write);
// The frame of a queued write was built: the image shows its values.
void writeFrameBuilt(bool multi, bool relay, bool linkDown, const Entry &write);
// SetRegisterData returned `result` for these arguments; `linkDown` as the
// link was before the call.
void afterSetRegisterData(bool multi, int writeMode, bool linkDown, int result, int station,
                          int areaType, qint64 address, int count, const QByteArray &values);

// Compares the quality of a few ranges around the events since the last
// call (and one older range) with the model.
void checkRecent();
// Input the quality calls refuse: 0 returned, nothing written. `settings`:
// whether SetComInfo has been given a record.
void checkRefusals(bool settings);

} // namespace quality_model
} // namespace fuzz

#endif
