/** @file tarvik_diagnostics.h
 * @brief Link diagnostics of libTarvik: what the line is doing.
 *
 * Two views, both filled by the exchange thread as a side effect of
 * ComCommunication and DataCom and read by any thread at any time:
 *
 *   - link statistics per station (GetLinkStats): counters of good and
 *     failed replies, retries, dropped exchanges, requests purged after a
 *     drop, requests that could not be framed, and reply times the host
 *     reports (ReportReplyTime);
 *   - the exchange journal (GetExchangeJournal): the last
 *     TARVIK_JOURNAL_ENTRIES DataCom calls that judged a reply, each with
 *     the frame sent, the reply received and the result code.
 *
 * Records. Every record starts with a size field. Before a call the host
 * sets it to the size of the record as the host declares it (sizeof of its
 * own declaration); the driver fills only that many bytes (rounded down to
 * whole 32-bit words), never more than its own record holds, and writes back
 * into the size field the number of bytes it filled. Fields are only ever
 * added at the end, so a host built against an older, shorter record gets
 * exactly the fields it knows, and a host with a longer record sees from the
 * size written back which of its fields were filled (the others are left as
 * they were). A size below 4 is refused and nothing is written.
 *
 * Layout. Only 32-bit integers and byte arrays, no padding: the records are
 * the same on 32-bit and 64-bit targets.
 *
 * Counters. Every counter is an unsigned 32-bit number that wraps to 0 after
 * 4294967295; a host computing rates takes differences modulo 2^32
 * (unsigned subtraction). ResetLinkStats sets them to 0.
 *
 * Thread safety. The exchange thread (the one thread that calls
 * ComCommunication and DataCom) is the only writer. It updates the
 * statistics with relaxed atomic loads and stores, and the journal through a
 * sequence count per entry; neither takes a lock, and a reader never makes
 * the exchange thread wait. ResetLinkStats does not write the counters: it
 * records their values as the new zero. Each field a reader gets is a value
 * the field really held, but while exchanges run the fields of one
 * statistics record may come from moments a few replies apart. A journal
 * entry is always copied whole, and a copy is always a run of consecutive
 * entries ending with the newest one.
 *
 * Stations. Statistics are kept for stations 0 to 255 and in one shared slot
 * for every other station number, under the station of the request that the
 * frame or the request served (RW_VAR.station).
 */
#ifndef TARVIK_DIAGNOSTICS_H
#define TARVIK_DIAGNOSTICS_H

#include <stdint.h>

/** Any station number outside 0..255 reads the shared slot; this is one. */
#define TARVIK_OTHER_STATIONS (-1)

/** Statistics of one station since the last reset (or since load). */
typedef struct LINK_STATS {
    uint32_t size;                /**< in: bytes of the host's record; out: bytes filled */
    uint32_t goodReplies;         /**< replies accepted, probes included */
    uint32_t goodExchanges;       /**< exchanges finished with every reply good */
    uint32_t noReply;             /**< failed replies: nothing received (codes 41..52, 141..152) */
    uint32_t wrongLength;         /**< failed replies: wrong length (71..82, 171..182) */
    uint32_t rejected;            /**< failed replies: rejected by validation (11..22, 111..122) */
    uint32_t retries;             /**< failed replies whose frame is sent again (result 0) */
    uint32_t droppedExchanges;    /**< exchanges given up after the retries */
    uint32_t purgedWrites;        /**< queued writes removed after a drop at this station */
    uint32_t purgedOnceReads;     /**< queued one-shot reads removed after a drop here */
    uint32_t unbuildable;         /**< requests set aside because they yielded no frame,
                                     counted at each attempt to frame them */
    uint32_t consecutiveFailures; /**< failed replies since the last good one, now; kept
                                     by ResetLinkStats: it describes the line, not a count */
    uint32_t replyTimeCount;      /**< replies whose time the host reported */
    uint32_t replyTimeLast;       /**< last reported time, in the host's unit */
    uint32_t replyTimeMin;        /**< smallest reported time; 0 when none */
    uint32_t replyTimeMax;        /**< largest reported time; 0 when none */
    uint32_t replyTimeSumLow;     /**< sum of the reported times, low 32 bits ... */
    uint32_t replyTimeSumHigh;    /**< ... and high 32 bits (a 64-bit sum) */
    uint32_t replyTimeMean;       /**< sum / count, rounded down (until the count wraps) */
} LINK_STATS;

/** Entries the journal holds. */
#define TARVIK_JOURNAL_ENTRIES 256
/** Bytes of the frame and of the reply kept per journal entry. */
#define TARVIK_JOURNAL_BYTES 64

/** JOURNAL_ENTRY.flags: the frame was longer than the bytes kept. */
#define TARVIK_JOURNAL_SENT_CUT 0x1u
/** JOURNAL_ENTRY.flags: the reply was longer than the bytes kept. */
#define TARVIK_JOURNAL_REPLY_CUT 0x2u

/** One DataCom call that judged a reply (one per frame transmitted: probes
   and retries each have their own entry). */
typedef struct JOURNAL_ENTRY {
    uint32_t size;       /**< in (first record): bytes of one host record; out: bytes filled */
    uint32_t sequence;   /**< number of the DataCom call, from 1; wraps */
    uint32_t exchange;   /**< number of the exchange it belongs to, from 1; wraps */
    int32_t source;      /**< list the request came from: TARVIK_SOURCE_... (tarvik_codes.h) */
    int32_t frameIndex;  /**< COM_INFO.frameIndex when the reply was judged */
    int32_t frameTotal;  /**< COM_INFO.frameTotal at that moment */
    int32_t station;     /**< the request the frame serves: RW_VAR.station */
    int32_t areaType;    /**< RW_VAR.areaType of that request */
    int32_t address;     /**< RW_VAR.address of that request */
    int32_t count;       /**< RW_VAR.count of that request */
    int32_t rwFlag;      /**< direction: 0 read, 1 write */
    int32_t nodeId;      /**< RW_VAR.nodeId of that request */
    int32_t ownerKind;   /**< RW_VAR.ownerKind of that request */
    int32_t ownerId;     /**< RW_VAR.ownerId of that request */
    int32_t code;        /**< the reply's code: 1 or 100 good, else the failure code */
    int32_t result;      /**< what DataCom returned: 0 when the frame goes out again */
    int32_t retryCount;  /**< COM_INFO.retryCount after the call */
    int32_t retryLimit;  /**< COM_INFO.retryLimit at the call */
    int32_t replyLen;    /**< reply length the frame expected (-1: any) */
    int32_t sentLength;  /**< true length of the frame sent (Protocol.sendLen) */
    int32_t replyLength; /**< true length of the reply (DataCom's length; 0 for none) */
    int32_t sentKept;    /**< bytes of sent[] kept: sentLength, up to TARVIK_JOURNAL_BYTES */
    int32_t replyKept;   /**< the same for reply[]; bytes the host's array lacked read 0 */
    uint32_t flags;      /**< TARVIK_JOURNAL_SENT_CUT, TARVIK_JOURNAL_REPLY_CUT */
    uint8_t sent[TARVIK_JOURNAL_BYTES];  /**< first bytes of the frame; zero after them */
    uint8_t reply[TARVIK_JOURNAL_BYTES]; /**< first bytes of the reply; zero after them */
} JOURNAL_ENTRY;

#ifdef __cplusplus
extern "C" {
#endif

/** Copies the statistics of one station into the host's record.
 *
 * Fills *stats as far as stats->size allows (see "Records" above). Any
 * thread; takes no lock and never makes the exchange thread wait.
 *
 * @param station 0 to 255; any other number reads the shared slot (for
 *                instance TARVIK_OTHER_STATIONS).
 * @param stats   the host's record, with LINK_STATS.size set; null is
 *                refused.
 * @return the number of bytes filled (also written into stats->size); 0
 *         when stats is null or its size below 4 (nothing is written).
 */
int GetLinkStats(int station, LINK_STATS *stats);

/** Sets every counter and reply time figure of every station to 0
 * (LINK_STATS.consecutiveFailures excepted).
 *
 * Any thread. A reply judged while the reset runs is counted either before
 * or after it.
 */
void ResetLinkStats(void);

/** Reports the host's measure of one reply to a frame of a station.
 *
 * Optional; from any thread, usually the exchange thread right after
 * DataCom, for replies that arrived. Kept in LINK_STATS.replyTimeCount and
 * the reply time figures after it.
 *
 * @param station the station of the frame's request (as GetLinkStats
 *                reads it).
 * @param time    from the end of the transmission to the last byte
 *                received, in a unit of the host's choice (microseconds
 *                suggested).
 */
void ReportReplyTime(int station, uint32_t time);

/** Copies the newest journal entries into the host's array, oldest first.
 *
 * The entries copied are consecutive and end with the newest at the time
 * of the call. The driver takes entries[0].size as the size of every record
 * of the array (its stride) and fills that many bytes of each, never more
 * than its own record; each copied record's size field gets the number of
 * bytes filled, so the host sets entries[0].size again before every call. A
 * host following the journal keeps the last sequence number it printed and
 * skips entries whose sequence minus that number, as a signed 32-bit value,
 * is 0 or less. Any thread; takes no lock.
 *
 * @param entries  the host's array, with entries[0].size set; null is
 *                 refused.
 * @param capacity records the array holds.
 * @return the number of records copied: at most TARVIK_JOURNAL_ENTRIES,
 *         fewer when fewer replies were judged, or when the exchange thread
 *         overwrote the oldest wanted entries during the copy (a reader
 *         held up for a whole turn of the ring); 0 when entries is null,
 *         capacity below 1 or entries[0].size below 4.
 */
int GetExchangeJournal(JOURNAL_ENTRY *entries, int capacity);

#ifdef __cplusplus
}
#endif

#endif
