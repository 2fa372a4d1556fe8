/** @file tarvik_quality.h
 * @brief Value quality of libTarvik: whether the register image's values
 * are known to be the controller's.
 *
 * The driver records, for every unit of the register image (a word of a
 * word area, a byte of eight bits of a bit area) and for every per-station
 * cell alike, where its value came from:
 *
 *   - the time of the last good reply that stored it, on the system's
 *     monotonic clock (read once per DataCom call that stores a payload);
 *   - whether any reply has stored it since the library was loaded;
 *   - whether it was last set by the host (a write into the image while
 *     writes go to the image only, a write put through while the link is
 *     down, or a queued write whose frame was built), per bit for bit areas,
 *     and once that write has ended, whether the controller acknowledged it
 *     (the value is then the controller's) or the write was dropped or
 *     purged (the image shows a value the controller does not have);
 *   - the station's dropped exchanges (retries used up).
 *
 * A range's quality (GetRegisterQuality, GetRegisterDataQuality) is the
 * worst state of its units, with the ages of its oldest and newest values:
 *
 * | state                        | some unit of the range ...                  |
 * |------------------------------|---------------------------------------------|
 * | TARVIK_QUALITY_UNREAD        | was never stored by a good reply             |
 * | TARVIK_QUALITY_LOST_WRITE    | shows a write that was dropped or purged     |
 * | TARVIK_QUALITY_UNCONFIRMED   | was set by the host, not yet read back or acknowledged |
 * | TARVIK_QUALITY_UNCERTAIN     | was read, but its station has dropped an exchange since |
 * | TARVIK_QUALITY_GOOD          | (every unit) is the controller's value, read or acknowledged,
 * with no drop since |
 *
 * A good reply that stores a unit makes it good again, whatever it was;
 * an acknowledged write makes good the units that still show its values.
 *
 * The driver has no maximum age of its own: how old a value may be before
 * a screen stops trusting it depends on the screen (a tank level, an alarm
 * bit), so the driver gives ages and the host compares them with its own
 * limits.
 *
 * Records follow the rules of tarvik_diagnostics.h: a size field first, set
 * by the host and written back with the bytes filled; 32-bit fields only, no
 * padding; fields only ever added at the end. A size below 4 is refused.
 *
 * Thread safety. Both calls may be made from any thread at any time, the
 * host's callback included; they take the image lock (imageMutex) for the
 * time of the copy, like GetRegisterData, and never create per-station
 * cells.
 *
 * The entry points carry the symbol version TARVIK_1.1.
 */
#ifndef TARVIK_QUALITY_H
#define TARVIK_QUALITY_H

#include <stdint.h>

#include <QtCore/QByteArray>
#include <QtCore/QString>

/* A range's state is its worst unit's; larger is worse. */
/** Every unit is the controller's value, read or acknowledged, with no
   dropped exchange of its station since. */
#define TARVIK_QUALITY_GOOD 0u
/** Some unit was read, but its station has dropped an exchange since. */
#define TARVIK_QUALITY_UNCERTAIN 1u
/** Some unit was set by the host and is not yet read back or acknowledged. */
#define TARVIK_QUALITY_UNCONFIRMED 2u
/** Some unit shows a write that was dropped or purged: a value the
   controller does not have. */
#define TARVIK_QUALITY_LOST_WRITE 3u
/** Some unit was never stored by a good reply (or lies beyond its area). */
#define TARVIK_QUALITY_UNREAD 4u

/** RANGE_QUALITY.oldestAgeMs and newestAgeMs when there is no such age
   (no unit, or for oldestAgeMs: some unit never stored), and the largest
   age: ages saturate here. */
#define TARVIK_QUALITY_NO_AGE 0xFFFFFFFFu

/** The quality of one range of the image. */
typedef struct RANGE_QUALITY {
    uint32_t size;        /**< in: bytes of the host's record; out: bytes filled */
    uint32_t state;       /**< the worst state of its units: TARVIK_QUALITY_... */
    uint32_t states;      /**< bit (1 << state) set for every state some unit is in */
    uint32_t units;       /**< addresses of the range inside its area: words or bits */
    uint32_t oldestAgeMs; /**< milliseconds since the least recently stored unit's good
                             reply; TARVIK_QUALITY_NO_AGE when some unit was never stored */
    uint32_t newestAgeMs; /**< milliseconds since the most recently stored unit's good
                             reply; TARVIK_QUALITY_NO_AGE when none was ever stored */
    uint32_t failures;    /**< the station's dropped exchanges since the oldest good
                             reply of the range (all of them when none was stored),
                             counted up to TARVIK_QUALITY_FAILURES_COUNTED */
} RANGE_QUALITY;

/** Ages are whole milliseconds of a clock kept in 1/1024 s, rounded down:
   at most this many milliseconds below the true time since the reply. A
   host comparing an age with a moment of its own clock allows for it. */
#define TARVIK_QUALITY_AGE_ROUNDING_MS 2

/** RANGE_QUALITY.failures counts up to this many; more read as this. */
#define TARVIK_QUALITY_FAILURES_COUNTED 64u

#ifdef __cplusplus
extern "C" {
#endif

/** The quality of count bits or words from addrText in area areaType.
 *
 * Ranges are named as GetRegisterData() names them: the area's address
 * text, the station used only in multi-station operation (COM_INFO::
 * multiStation nonzero), where the per-station cells are examined; a
 * station or address the driver holds no cell for reads as unread.
 * Addresses beyond the area's end hold no value (GetRegisterData() gives 0
 * for them): they make the range unread, and RANGE_QUALITY::units counts
 * only the addresses inside the area.
 *
 * @param areaType 0 to 9.
 * @param addrText the address text of the first bit or word.
 * @param station  the station, in multi-station operation.
 * @param count    bits or words, at least 1.
 * @param quality  the host's record with RANGE_QUALITY::size set.
 * @return the bytes filled (also written into quality->size); 0, with
 *         nothing written, when SetComInfo() has not been called, areaType
 *         lies outside 0..9, the address text gives a negative address,
 *         count is 0 or less, quality is null or its size below 4.
 */
int GetRegisterQuality(int areaType, QString &addrText, int station, int count,
                       RANGE_QUALITY *quality);

/** The values of a range, as GetRegisterData() gives them, and their
 * quality, from one moment: both are taken under one hold of the image
 * lock, so no reply can land between them.
 *
 * In multi-station operation the values come from the cells that exist,
 * and none is created: where GetRegisterData() would create a cell (which
 * holds 0), this reads 0.
 *
 * @param areaType 0 to 9.
 * @param addrText the address text of the first bit or word.
 * @param station  the station, in multi-station operation.
 * @param values   receives the values in place, as in GetRegisterData().
 * @param count    bits or words, at least 1.
 * @param quality  the host's record with RANGE_QUALITY::size set.
 * @return as GetRegisterQuality(); 0 also when values is null. Nothing is
 *         written when it returns 0.
 */
int GetRegisterDataQuality(int areaType, QString &addrText, int station, QByteArray *values,
                           int count, RANGE_QUALITY *quality);

#ifdef __cplusplus
}
#endif

#endif
