/** @file tarvik_context.h
 * @brief One driver instance per serial line: the context interface.
 *
 * A panel with several serial ports talks to a controller on each. The
 * dynamic loader hands a runtime the same library however often it loads
 * it, so the entry points of tarvik.h, which all act on the one instance
 * PLC_driver, would make every line share one read list, one image and one
 * write queue. The entry points here take the instance, a TarvikContext,
 * as their first argument: a runtime creates one per line with
 * TarvikCreate(), gives each its own settings record and callback, and runs
 * one exchange thread per line.
 *
 * Each entry point TarvikName() does exactly what the entry point Name() of
 * tarvik.h, tarvik_quality.h, tarvik_diagnostics.h or tarvik_merge.h does,
 * on the instance it is given instead of PLC_driver: the same arguments
 * after the context (GetRegisterData()'s unused first argument left out),
 * the same results, the same threads and locks. TarvikDefault() names
 * PLC_driver itself, so the legacy entry points and the context ones may
 * serve one line together.
 *
 * @par What instances share
 * Nothing they change: each has its own settings record (the host's),
 * callback, read list, write queue, one-shot queue, register image,
 * per-station cells, value quality, link statistics, journal and locks, so
 * two exchange threads may run two instances at the same time. Shared are
 * only LB, LW and RWI (FlashLocalRegister(), library-wide) and the rule of
 * the callback: inside any instance's callback, the entry points that take a
 * list lock refuse, on every instance (see RegistCallBackFuncIntf()), as a
 * guard per instance could deadlock two lines whose callbacks call each
 * other's instance.
 *
 * @par Refused contexts
 * A null context, one TarvikDestroy() has destroyed, or any value
 * TarvikCreate() or TarvikDefault() never returned, is refused without a
 * crash: int entry points return 0 (TarvikMergeStationReads() -1), pointer
 * ones null, void ones do nothing. A context is a slot number and the
 * generation of the slot's instance; destroying an instance moves its slot
 * on to the next generation, so the old context no longer matches. A slot's
 * generations repeat after 2^19 instances created in it, and slots are taken
 * in turn, so a stale context could match again only after some 30 million
 * instances.
 *
 * @par Destroying
 * TarvikDestroy() refuses, and changes nothing, while any call of the
 * instance is under way on any thread, the instance's own callback
 * included (it runs inside TarvikComCommunication() or TarvikDataCom()): it
 * never waits. A host stops the line's exchange thread, and its other
 * threads' calls of that instance, then destroys it. Destroying makes no
 * callback and frees everything the instance holds; pointers it returned
 * (Protocol, RW_VAR) are invalid after it. The default instance cannot be
 * destroyed.
 *
 * The entry points carry the symbol version TARVIK_1.2.
 */
#ifndef TARVIK_CONTEXT_H
#define TARVIK_CONTEXT_H

#include "tarvik.h"
#include "tarvik_diagnostics.h"
#include "tarvik_quality.h"

#include <stdint.h>

/** A driver instance, one per serial line. Opaque: a host only passes it
   back to the library. */
typedef struct TarvikContext TarvikContext;

/** The most instances that may exist at once, the default one included. */
#define TARVIK_CONTEXT_LIMIT 64

extern "C" {

/** @name Instances */
///@{

/** Creates a driver instance in its state right after load: no settings
 * record, no callback, empty lists and queues, a zeroed image whose every
 * unit is unread, link statistics at zero, an empty journal, merging off.
 *
 * Any thread; takes the library's instance registry lock, never a driver
 * lock.
 *
 * @return the new instance; null when TARVIK_CONTEXT_LIMIT instances exist
 *         or its memory could not be had.
 */
TarvikContext *TarvikCreate(void);

/** Destroys an instance made by TarvikCreate() and frees all it holds.
 *
 * Makes no callback. Refused while a call of the instance is under way on
 * any thread (its own callback included): it never waits.
 *
 * Any thread; takes the instance registry lock.
 *
 * @param line the instance.
 * @return 1 when destroyed; 0 for a null or refused context, the default
 *         instance, or while a call of the instance is under way.
 */
int TarvikDestroy(TarvikContext *line);

/** The default instance, PLC_driver, on which the entry points of tarvik.h
 * act. It is never destroyed, and its context stays valid while the
 * library is loaded.
 *
 * Any thread; no lock.
 *
 * @return the default instance's context, never null.
 */
TarvikContext *TarvikDefault(void);

///@}

/** @name Set-up */
///@{

/** SetComInfo() on an instance.
 * @param line the instance.
 * @param info the host's record for this line; null detaches.
 */
void TarvikSetComInfo(TarvikContext *line, COM_INFO *info);

/** RegistCallBackFuncIntf() on an instance: the callback of this line's
 * one-shot reads, called with this line's COM_INFO::callbackTag.
 * @param line the instance.
 * @param func the callback; null registers none.
 * @param arg  kept for compatibility and never used.
 */
void TarvikRegistCallBackFuncIntf(TarvikContext *line, CallBackFunc func, int arg);

/** MergeStationReads() on an instance.
 * @param line  the instance.
 * @param merge 1 merges, 0 does not, any other value asks.
 * @return the setting before the call (1 or 0); -1 for a refused context.
 */
int TarvikMergeStationReads(TarvikContext *line, int merge);

///@}

/** @name Request lists */
///@{

/** AddListReadVar() on an instance.
 * @param line the instance.
 * @param var  the request; null is refused.
 * @return as AddListReadVar(); 0 for a refused context.
 */
int TarvikAddListReadVar(TarvikContext *line, RW_VAR *var);

/** ReCreatReadVarList() on an instance.
 * @param line  the instance.
 * @param items the screens' variables of this line.
 * @return as ReCreatReadVarList(); 0 for a refused context.
 */
int TarvikReCreatReadVarList(TarvikContext *line, QList<VAR_ITEM *> *items);

/** AddListWriteVar() on an instance.
 * @param line the instance.
 * @param var  the write; null is refused.
 * @param mode 1 appends, anything else coalesces.
 * @return as AddListWriteVar(); 0 for a refused context.
 */
int TarvikAddListWriteVar(TarvikContext *line, RW_VAR *var, int mode);

/** AddListOnceReadVar() on an instance.
 * @param line the instance.
 * @param var  the read; null is refused.
 * @param mode 1 appends as it stands, anything else cuts into blocks.
 * @return as AddListOnceReadVar(); 0 for a refused context.
 */
int TarvikAddListOnceReadVar(TarvikContext *line, RW_VAR *var, int mode);

///@}

/** @name Exchange (the line's exchange thread only) */
///@{

/** ComCommunication() on an instance.
 * @param line the instance.
 * @return as ComCommunication(); null also for a refused context.
 */
Protocol *TarvikComCommunication(TarvikContext *line);

/** DataCom() on an instance.
 * @param line   the instance.
 * @param reply  the bytes received; null reads as nothing received.
 * @param length the number of bytes that came.
 * @return as DataCom(); null also for a refused context.
 */
RW_VAR *TarvikDataCom(TarvikContext *line, QByteArray *reply, int length);

///@}

/** @name Data access and quality */
///@{

/** GetRegisterData() on an instance, without its unused first argument.
 * @param line     the instance.
 * @param areaType area 0 to 9.
 * @param addrText the first address.
 * @param station  the station, in multi-station mode.
 * @param values   receives the values; null is refused.
 * @param count    bits or words to read.
 * @return as GetRegisterData(); 0 for a refused context.
 */
int TarvikGetRegisterData(TarvikContext *line, int areaType, QString &addrText, int station,
                          QByteArray *values, int count);

/** SetRegisterData() on an instance.
 * @param line      the instance.
 * @param label     host text carried in the request.
 * @param areaType  area 0 to 9.
 * @param addrText  the first address.
 * @param station   the station, in multi-station mode.
 * @param values    the values; null is refused.
 * @param count     bits or words to write.
 * @param ownerKind the requester's category.
 * @param ownerId   the requester's identity.
 * @return as SetRegisterData(); 0 for a refused context.
 */
int TarvikSetRegisterData(TarvikContext *line, QString &label, int areaType, QString &addrText,
                          int station, QByteArray *values, int count, int ownerKind, int ownerId);

/** GetRegisterQuality() on an instance.
 * @param line     the instance.
 * @param areaType 0 to 9.
 * @param addrText the address text of the first bit or word.
 * @param station  the station, in multi-station operation.
 * @param count    bits or words, at least 1.
 * @param quality  the host's record with RANGE_QUALITY::size set.
 * @return as GetRegisterQuality(); 0 for a refused context.
 */
int TarvikGetRegisterQuality(TarvikContext *line, int areaType, QString &addrText, int station,
                             int count, RANGE_QUALITY *quality);

/** GetRegisterDataQuality() on an instance.
 * @param line     the instance.
 * @param areaType 0 to 9.
 * @param addrText the address text of the first bit or word.
 * @param station  the station, in multi-station operation.
 * @param values   receives the values; null is refused.
 * @param count    bits or words, at least 1.
 * @param quality  the host's record with RANGE_QUALITY::size set.
 * @return as GetRegisterDataQuality(); 0 for a refused context.
 */
int TarvikGetRegisterDataQuality(TarvikContext *line, int areaType, QString &addrText, int station,
                                 QByteArray *values, int count, RANGE_QUALITY *quality);

///@}

/** @name Diagnostics */
///@{

/** GetLinkStats() on an instance: this line's statistics only.
 * @param line    the instance.
 * @param station 0 to 255, or any other number for the shared slot.
 * @param stats   the host's record with LINK_STATS.size set.
 * @return as GetLinkStats(); 0 for a refused context.
 */
int TarvikGetLinkStats(TarvikContext *line, int station, LINK_STATS *stats);

/** ResetLinkStats() on an instance.
 * @param line the instance.
 */
void TarvikResetLinkStats(TarvikContext *line);

/** ReportReplyTime() on an instance.
 * @param line    the instance.
 * @param station the station of the frame's request.
 * @param time    the reply's time, in the host's unit.
 */
void TarvikReportReplyTime(TarvikContext *line, int station, uint32_t time);

/** GetExchangeJournal() on an instance: this line's journal only.
 * @param line     the instance.
 * @param entries  the host's array with entries[0].size set.
 * @param capacity records the array holds.
 * @return as GetExchangeJournal(); 0 for a refused context.
 */
int TarvikGetExchangeJournal(TarvikContext *line, JOURNAL_ENTRY *entries, int capacity);

///@}
}

#endif
