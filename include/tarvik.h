/** @file tarvik.h
 * @brief libTarvik: communication driver for the controller's serial link.
 *
 * This header is the host's contract: the records (tarvik_records.h), the
 * link diagnostics (tarvik_diagnostics.h), the named result codes and
 * callback statuses (tarvik_codes.h), the version macros (tarvik_version.h)
 * and the entry points below, all with C linkage. The functions the library
 * also exports with C++ linkage are declared in tarvik_internal.h. Every
 * exported name carries the symbol version TARVIK_1.0, but those added in
 * 1.1 (TarvikResultText() and the value quality of tarvik_quality.h), which
 * carry TARVIK_1.1, and those added in 1.2 (MergeStationReads() of
 * tarvik_merge.h and the context interface of tarvik_context.h, one
 * instance per serial line), which carry TARVIK_1.2. The entry points here
 * act on the default instance, PLC_driver.
 *
 * @par Set-up, in this order
 * SetComInfo(), RegistCallBackFuncIntf(), FlashLocalRegister(), then
 * ReCreatReadVarList() (or AddListReadVar()). Entry points that need the
 * settings record do nothing, and return 0 or null, until SetComInfo() has
 * been given one; a null record pointer is refused without a crash.
 *
 * @par The exchange loop, on one thread (the exchange thread)
 * @code
 * for (;;) {
 *     Protocol *p = ComCommunication();        // null: nothing to send now
 *     if (!p) { wait a little; continue; }
 *     send the first p->sendLen bytes of p->frame;
 *     receive until p->replyLen bytes came or the reply timeout passed;
 *     RW_VAR *r = DataCom(&reply, received);   // received 0: nothing came
 *     handle r->result;                        // see "Result codes"
 * }
 * @endcode
 * A link exchange is two frames (the probe, answered by one ACK, then the
 * request); a relay exchange (COM_INFO::relayMode nonzero) is one.
 *
 * @par Threads
 * ComCommunication() and DataCom() are called by the exchange thread only.
 * GetRegisterData(), SetRegisterData(), AddListReadVar(), AddListWriteVar(),
 * AddListOnceReadVar() and ReCreatReadVarList() may be called from any
 * thread at any time; they take the driver's list lock or image lock for
 * as long as they need it. SetComInfo(), RegistCallBackFuncIntf() and
 * FlashLocalRegister() take no lock: call them during set-up, before the
 * exchange thread runs. The callback runs on the exchange thread (see
 * RegistCallBackFuncIntf()).
 *
 * @anchor tarvik_result_codes
 * @par Result codes (RW_VAR::result of the record DataCom() returns)
 * | code | meaning |
 * |---|---|
 * | 0 | the reply failed; the same frame will be sent again (retries left) |
 * | 1 | good reply to a request of this panel's node (or the exchange goes on) |
 * | 100 | good reply to another node's request (nothing is stored) |
 * | 10 + k: 11..22, 110 + k: 111..122 | dropped: reply rejected (framing, check sum, kind) |
 * | 40 + k: 41..52, 140 + k: 141..152 | dropped: nothing received |
 * | 70 + k: 71..82, 170 + k: 171..182 | dropped: reply of the wrong length |
 *
 * k is RW_VAR::ownerKind + 1 for owner kinds 0 to 11, and 1 for any other
 * owner kind. The codes from 100 are those of requests of another node
 * (RW_VAR::nodeId not COM_INFO::localNode): their replies are judged, but
 * never stored in the register image, and their one-shot reads are never
 * reported through the callback. tarvik_codes.h names every code
 * (TARVIK_RESULT_RETRIED, TARVIK_RESULT_GOOD, TARVIK_RESULT_GOOD_REMOTE, a
 * family's TARVIK_RESULT_..._BASE, _FIRST and _LAST, TARVIK_RESULT_REMOTE)
 * and TarvikResultText() gives its words.
 *
 * @anchor tarvik_callback_statuses
 * @par Callback statuses (the fourth argument of the CallBackFunc)
 * | status | meaning |
 * |---|---|
 * | 1 | every queued block of the owner's one-shot read completed with a good reply |
 * | 2 | the owner's one-shot read failed: dropped, purged, not framable, or not taken whole |
 *
 * Their names: TARVIK_CALLBACK_DONE (1) and TARVIK_CALLBACK_FAILED (2),
 * tarvik_codes.h.
 */
#ifndef TARVIK_H
#define TARVIK_H

#include "tarvik_codes.h"
#include "tarvik_records.h"
#include "tarvik_version.h"

#include <QtCore/QList>

#include "tarvik_diagnostics.h"

extern "C" {

/** @name Registration */
///@{

/** Hands the driver the host's settings record.
 *
 * The driver keeps the pointer and reads the words live: each call reads
 * the words it decides on once, at its start, and keeps to those values
 * until it returns, so the host may change any word at any time, from any
 * thread, and the change takes effect at the next call. The record must stay
 * valid until SetComInfo() is called again (with another record or null).
 * It clears COM_INFO::hostWord10 and COM_INFO::hostWord13 and nothing else.
 * Before use the host sets COM_INFO::blockSize (at least 1),
 * COM_INFO::stationNo, COM_INFO::retryLimit, COM_INFO::multiStation,
 * COM_INFO::relayMode, COM_INFO::localNode, COM_INFO::writeMode and
 * COM_INFO::callbackTag. The driver itself writes COM_INFO::frameTotal,
 * COM_INFO::frameIndex, COM_INFO::retryCount and COM_INFO::cycleDone.
 *
 * Set-up only: no lock is taken.
 *
 * @param info the host's record; null detaches the driver from any record,
 *             after which the entry points that need one do nothing.
 */
void SetComInfo(COM_INFO *info);

/** Registers the host's callback for the outcome of one-shot reads.
 *
 * The callback is called as func(COM_INFO::callbackTag, ownerKind, ownerId,
 * status) with a status of the table
 * @ref tarvik_callback_statuses "Callback statuses", once per owner
 * (RW_VAR::ownerKind, RW_VAR::ownerId) of a one-shot read of this panel's
 * node (RW_VAR::nodeId equal to COM_INFO::localNode):
 * - status 1 when the owner's last queued block has completed with a good
 *   reply;
 * - status 2 when the owner's read failed: its exchange was dropped, its
 *   blocks were purged after another exchange was dropped, or a block could
 *   not be framed (reported at once, from ComCommunication()), or the
 *   one-shot queue could not take the read whole (reported by the next
 *   ComCommunication() that finds no exchange under way, or sooner, by the
 *   status 2 of a drop or purge that takes the owner's other blocks first).
 *   The owner's remaining blocks are removed with it, and it is told
 *   exactly once; an owner with a refused read is never told status 1 for
 *   it.
 *
 * Each status goes to the callback registered when it falls due. With none
 * registered (none yet, or null), nothing is called and processing goes on:
 * the status is dropped, not kept for a callback registered later. This
 * holds alike for status 1 or 2 of a finished, dropped, purged or
 * unframable read and for the status 2 of a refused one, due at the
 * ComCommunication(), drop or purge that tells it: a callback registered
 * between the refusal and then is told, one registered afterwards is not.
 *
 * The callback runs on the exchange thread, from inside DataCom() and
 * ComCommunication(), while the driver holds its list lock. It should only
 * record what happened and return.
 *
 * Every entry point that would take the list lock, called from inside the
 * callback, returns at once with its refusal value and changes nothing:
 * | entry point | returns |
 * |---|---|
 * | ReCreatReadVarList() | 0 |
 * | AddListReadVar() | 0 |
 * | AddListWriteVar() (either mode) | 0 |
 * | AddListOnceReadVar() (either mode) | 0, the record left as it was |
 * | SetRegisterData() in write mode 2 | 0 |
 * | ComCommunication() | null |
 * | DataCom() | null |
 *
 * GetRegisterData(), and SetRegisterData() in the other write modes, take
 * only the image lock and work from the callback too.
 *
 * Set-up only: no lock is taken.
 *
 * @param func the callback; null registers none (the statuses that fall
 *             due meanwhile are dropped, not kept for a callback registered
 *             later).
 * @param arg  kept for compatibility and never used: the callback's first
 *             argument is COM_INFO::callbackTag, read at each call.
 */
void RegistCallBackFuncIntf(CallBackFunc func, int arg);

/** Keeps three host values in the library-wide variables LB, LW and RWI.
 *
 * Kept for compatibility: the driver stores the values and never reads
 * them. Set-up only: no lock is taken.
 *
 * @param lb  stored in LB.
 * @param lw  stored in LW.
 * @param rwi stored in RWI.
 */
void FlashLocalRegister(int lb, int lw, int rwi);

/** Kept for compatibility: the driver is always ready.
 *
 * Any thread.
 *
 * @return always 1.
 */
int QueryFinishFlag();

/** Appends one request to the cyclic read list, exactly as given.
 *
 * The request is copied as it stands: it is not cut into blocks, merged or
 * checked, and its address is the numeric RW_VAR::address (RW_VAR::addrText
 * is not parsed). The host fills RW_VAR::rwFlag (0), RW_VAR::areaType,
 * RW_VAR::address, RW_VAR::count (bytes of bits for bit areas, words for
 * word areas), RW_VAR::station, and RW_VAR::nodeId equal to
 * COM_INFO::localNode for the replies to be stored in the image (another
 * node's replies are judged with codes from 100 and not stored).
 * RW_VAR::ownerKind chooses the failure codes. A request that cannot be
 * framed moves to the end of the list each time it comes up. The record is
 * not changed. Works without a settings record.
 *
 * Any thread; takes the list lock.
 *
 * @param var the request; null is refused.
 * @return the number of requests in the read list after the call; 0 for a
 *         null var.
 */
int AddListReadVar(RW_VAR *var);

/** Converts an address text of a screen into the driver's address number.
 *
 * For areas 0 to 4 the text is a decimal word number followed by one
 * hexadecimal digit for the bit within that word ("12A" is word 12, bit 10:
 * 202; a single character is the bit of word 0); a character that is not a
 * hexadecimal digit counts as 0. For every other area type the text is a
 * decimal number (as QString::toInt: 0 for a text that is not one).
 *
 * Any thread; no lock.
 *
 * @param areaType the area the text belongs to.
 * @param text     the address text; null is refused.
 * @return the address: a bit number for areas 0 to 4, the number itself
 *         otherwise; -1 for a null or empty text of areas 0 to 4 and for a
 *         bit number beyond the int range. Other area types may give any
 *         int, negative ones included.
 */
int PLCAddressChangeIntef(int areaType, QString *text);

///@}

/** @name Exchange (the exchange thread only) */
///@{

/** The next frame to transmit.
 *
 * While an exchange is under way this is its current frame again: the
 * next frame of the exchange, or the same frame when it is to be sent again
 * after a failed reply. Otherwise the driver chooses the next exchange: up
 * to five writes in a row from the write queue, then up to five one-shot
 * reads, then one request of the cyclic read list (the runs start again
 * after it), and builds its frames (relay frames when COM_INFO::relayMode
 * is nonzero, link frames otherwise), setting COM_INFO::frameTotal (2 for
 * link, 1 for relay) and COM_INFO::frameIndex (0). A request that yields no
 * frame (an area type outside 0 to 9; in link mode a byte address or count
 * beyond 0xFF; in relay mode a read count beyond 0xFFFF) never blocks its
 * list: a write leaves the queue, a one-shot
 * read leaves with its owner's other blocks (a local owner is told status
 * 2 through the callback, from inside this call), a cyclic read moves to
 * the end of the list; the driver then chooses again within the same call.
 * Before choosing, it tells every local owner whose one-shot read the
 * queue refused (see AddListOnceReadVar()) status 2, from inside this call;
 * with no callback registered these reports are dropped, not kept for a
 * callback registered later.
 * When there is nothing to choose (every list empty, or the queues that
 * hold entries have had their run of five and the read list is empty) it
 * sets COM_INFO::cycleDone to 1, starts the runs again and returns null.
 *
 * The host sends the first Protocol::sendLen bytes of Protocol::frame and
 * waits for Protocol::replyLen bytes; a Protocol::replyLen of -1 means the
 * reply has no fixed length (DataCom() accepts any length but 0), so the
 * host reads until its reply timeout or a quiet gap ends the reply. The
 * frames this driver builds always expect a fixed length (1 for a probe, 6
 * for a write's acknowledgement, the payload plus 5 or 11 for a read), so
 * -1 never comes from them; DataCom() honours it all the same.
 * Protocol::dataPos, Protocol::dataLen and Protocol::var describe the
 * payload and the request; the host does not change the record.
 *
 * Exchange thread only; takes the list lock (the callback may run inside).
 *
 * @return the frame at the head of the driver's send queue, valid until
 *         DataCom() removes that frame (after its good reply, or when the
 *         exchange is dropped); null when there is nothing to send or no
 *         settings record.
 */
Protocol *ComCommunication();

/** Judges the reply to the frame ComCommunication() returned, and moves on.
 *
 * A good reply removes the frame, stores a data reply to a request of this
 * panel's node into the register image, and advances COM_INFO::frameIndex.
 * While frames of the exchange are left, the returned record's
 * RW_VAR::result is 1 (or 100) and its other fields are unchanged. When the
 * last frame's reply is good, the exchange is finished: the request leaves
 * its list (a write or one-shot read) or moves to the end of the read list
 * (unless ReCreatReadVarList() replaced the list meanwhile: the new list is
 * left as built). The returned record describes the request the exchange
 * was built for, whatever happened to the lists since,
 * a local one-shot owner whose last block this was is told status 1, and
 * COM_INFO::cycleDone becomes 1 once as many exchanges of this panel's
 * node as the read list has requests, plus one, have finished since it
 * was last set to 0.
 *
 * A failed reply (nothing received, wrong length, rejected) counts in
 * COM_INFO::retryCount (across exchanges) and sets COM_INFO::cycleDone to
 * 0. While COM_INFO::retryCount is at most COM_INFO::retryLimit the
 * result is 0 and ComCommunication() returns the same frame again.
 * Otherwise the exchange is dropped: COM_INFO::retryCount starts again at
 * 0, the exchange's frames are removed, its request leaves its list as
 * above (a local one-shot owner loses its other blocks and is told status
 * 2), and the queued writes and one-shot reads are purged: all of them in
 * single-station mode, those of the failed station in multi-station mode
 * (their local owners are told status 2 once each). The cyclic read list is
 * kept. The result is the failure code. With no callback registered, the
 * statuses 1 and 2 above are dropped, not kept for a callback registered
 * later.
 *
 * When an exchange has ended (finished or dropped), the returned record is
 * a copy of the finished request (every field but RW_VAR::data, which is
 * empty) with the result code in RW_VAR::result. See
 * @ref tarvik_result_codes "Result codes".
 *
 * Exchange thread only; takes the list lock and the image lock (the
 * callback may run inside).
 *
 * @param reply  the bytes received; null reads as nothing received.
 * @param length the number of bytes of reply that came: 0 when nothing
 *               came. Nothing beyond the array is read: a length larger
 *               than the array is a failed reply.
 * @return the driver's result record; null only when called from inside
 *         the callback (see RegistCallBackFuncIntf()). It stays valid, and is
 *         overwritten, until the next call of DataCom(). When no frame is
 *         awaiting a reply (or there is no settings record) nothing is
 *         judged, RW_VAR::result is 1 and the other fields are those of the
 *         last finished request.
 */
RW_VAR *DataCom(QByteArray *reply, int length);

///@}

/** @name Request lists */
///@{

/** Replaces the cyclic read list with the screens' variables.
 *
 * The old list is discarded. Each item's RW_VAR-to-be reads
 * VAR_ITEM::areaType, VAR_ITEM::addrText (converted as
 * PLCAddressChangeIntef() does; a negative address skips the item),
 * VAR_ITEM::count (bits for bit areas, words for word areas),
 * VAR_ITEM::label and, in multi-station mode, VAR_ITEM::station; null items
 * are skipped, and VAR_ITEM::hostKind and VAR_ITEM::hostData are never
 * read. A count beyond an area is cut to the area's size.
 *
 * Single-station mode (COM_INFO::multiStation 0) cuts every variable into
 * blocks of COM_INFO::blockSize (words, or bytes of bits), orders them by
 * address per area and merges neighbouring, overlapping or nearby blocks as
 * long as a request stays within the block size; every request is for
 * COM_INFO::stationNo. Multi-station mode cuts each variable in the host's
 * order and adds a block only when the list holds no request of the same
 * station, area, address and count. Every request gets RW_VAR::ownerKind 0,
 * RW_VAR::ownerId -1, RW_VAR::rwFlag 0, RW_VAR::nodeId COM_INFO::localNode
 * and RW_VAR::relayMode COM_INFO::relayMode. Bit requests start on a byte
 * and count bytes.
 *
 * A non-empty item list also sets COM_INFO::cycleDone to 0 and starts the
 * cycle count again. The items are read during the call only; they are
 * neither changed nor kept.
 *
 * Any thread; takes the list lock.
 *
 * @param items the screens' variables; an empty list empties the read list.
 * @return the number of requests in the new read list; 0 when items is null
 *         or there is no settings record (the list is then kept as it was),
 *         when items is empty, or when COM_INFO::blockSize is below 1 (the
 *         list is then empty).
 */
int ReCreatReadVarList(QList<VAR_ITEM *> *items);

/** Queues a write for the controller.
 *
 * The record is copied as it stands and not changed; SetRegisterData() is
 * the usual way to make one. The host fills RW_VAR::rwFlag (1),
 * RW_VAR::areaType, RW_VAR::address (numeric; RW_VAR::addrText is not
 * parsed), RW_VAR::count (1 for a bit, words for a word area),
 * RW_VAR::station, RW_VAR::data (one byte per bit, exactly 1 sets the bit;
 * two bytes per word, low byte first; missing bytes are sent as 0),
 * RW_VAR::nodeId equal to COM_INFO::localNode for a result of 1, and
 * RW_VAR::ownerKind (the failure codes). The frame kind follows
 * COM_INFO::relayMode when the write is sent; RW_VAR::aux1 and RW_VAR::aux2
 * travel in relay frames. The written values enter the register image when
 * the write's frame is built (at once in relay mode; in link mode only
 * while the link is up).
 *
 * Mode 1 appends unconditionally. Any other mode replaces a write waiting
 * behind the head with the same station, area, address and count in place,
 * but only when no write queued after it overlaps the range, so every unit
 * ends with the value written last (the head, whose exchange may be under
 * way, is never touched); otherwise the write is appended while the queue
 * holds fewer than 1024 writes. Works without a settings record.
 *
 * Any thread; takes the list lock.
 *
 * @param var  the write; null is refused.
 * @param mode 1: append without coalescing or limit; anything else: the
 *             coalescing, bounded path.
 * @return the number of writes in the queue after the call (1024 when the
 *         queue was full and the write was not queued); 0 for a null var.
 */
int AddListWriteVar(RW_VAR *var, int mode);

/** Queues a one-shot read, outside the read cycle.
 *
 * Mode 1 appends a copy of the record as it stands (not cut, not checked,
 * not changed, no limit, no settings record needed).
 *
 * Any other mode needs the settings record. The host fills
 * RW_VAR::areaType, RW_VAR::addrText (converted as PLCAddressChangeIntef()
 * does; for area types outside 0 to 9 the numeric RW_VAR::address is used
 * instead), RW_VAR::count (bits for bit areas, words for word areas),
 * RW_VAR::station (multi-station mode only), RW_VAR::rwFlag (0),
 * RW_VAR::ownerKind and RW_VAR::ownerId (who the callback tells), and
 * RW_VAR::nodeId equal to COM_INFO::localNode for the results to come back
 * as 1, be stored in the image and be reported through the callback
 * (another node's read is judged with codes from 100 and never reported).
 * The range is cut into blocks of COM_INFO::blockSize (words, or bytes from
 * the byte holding the first bit); a count beyond the area is cut to the
 * area's size. Each block is queued unless the queue already holds one of
 * the same owner and range. The read is queued whole or not at all: when
 * the blocks not yet waiting would take the queue past 1024 entries, none
 * is queued and a local owner is told status 2 by the next
 * ComCommunication() that finds no exchange under way, or sooner, by the
 * status 2 of a drop or purge that takes its other blocks first. A report
 * that falls due while no callback is registered is dropped, not kept for
 * a callback registered later (see RegistCallBackFuncIntf()).
 *
 * The driver rewrites the record: RW_VAR::aux1 and RW_VAR::aux2 become 0,
 * RW_VAR::station becomes COM_INFO::stationNo in single-station mode, and
 * RW_VAR::address and RW_VAR::count are left as the last block's range
 * (for bit areas a byte-aligned bit number and a count of bytes).
 *
 * Any thread; takes the list lock.
 *
 * @param var  the read; null is refused.
 * @param mode 1: append as it stands; anything else: cut into blocks.
 * @return the number of entries in the one-shot queue after the call
 *         (also when blocks were already waiting or the queue was full); 0
 *         for a null var, and in the cutting mode without a settings record
 *         or for an address text that converts to a negative address
 *         (nothing is queued then).
 */
int AddListOnceReadVar(RW_VAR *var, int mode);

///@}

/** @name Data access (the screens, any thread) */
///@{

/** Reads values from the register image.
 *
 * Served from the image at once, never from the line, and never mixing two
 * replies. Bit areas give one byte per bit (0 or 1), word areas two bytes
 * per word, low byte first. Addresses outside the area read 0, and a count
 * larger than the area is cut to the area's size. values grows when it is
 * shorter than the result and is never shortened. In multi-station mode the
 * station's own cells are read (0 where it has none). An area type outside
 * 0 to 9 leaves values as it was. A 0 read here may be a value no reply
 * ever brought: GetRegisterDataQuality() (tarvik_quality.h) gives the values
 * with their quality.
 *
 * Any thread; takes the image lock.
 *
 * @param unused   kept for compatibility and never read.
 * @param areaType area 0 to 9.
 * @param addrText the first address, as PLCAddressChangeIntef() reads it.
 * @param station  the station, in multi-station mode; ignored otherwise.
 * @param values   receives the values; null is refused.
 * @param count    bits or words to read; 0 or less reads nothing.
 * @return 1 when read (or count is 0 or less: values untouched); 0 when
 *         there is no settings record, values is null or the address is
 *         negative.
 */
int GetRegisterData(void *unused, int areaType, QString &addrText, int station, QByteArray *values,
                    int count);

/** Writes values of a screen: into the register image, or to the controller.
 *
 * With COM_INFO::writeMode other than 2 the values go into the image only
 * (clipped to the area) and nothing is sent.
 *
 * In write mode 2 the write is queued for the controller through
 * AddListWriteVar() (the coalescing path): one write per bit for bit areas,
 * blocks of COM_INFO::blockSize words for word areas (at most what one
 * frame of the mode carries: 127 words in link mode, 116 in relay mode),
 * the part beyond the area cut off. A link piece of more than 116 words
 * still waiting when the host switches to relay mode is sent as relay
 * pieces of at most 116 words when its turn comes. The pieces are queued
 * whole or not at all: a write that needs more entries than the queue's
 * limit of 1024 leaves is refused, as is, in link mode, a write any of
 * whose pieces a link frame cannot carry (byte address or byte count beyond
 * 0xFF); nothing is queued and nothing shown then.
 * While the link is down (the last reply failed) the values enter the
 * image at once; otherwise when each piece's frame is built (in relay mode,
 * always then). A value written while the link is down, or by a write later
 * dropped or purged, stays in the image until the next read of that range
 * replaces it; meanwhile its quality (GetRegisterQuality(), tarvik_quality.h)
 * is TARVIK_QUALITY_UNCONFIRMED, then TARVIK_QUALITY_LOST_WRITE. Values written
 * into the image in the other write modes are TARVIK_QUALITY_UNCONFIRMED
 * until read back.
 *
 * Every request gets RW_VAR::rwFlag 1, RW_VAR::nodeId COM_INFO::localNode,
 * RW_VAR::relayMode COM_INFO::relayMode, the given label, address text and
 * owner, and RW_VAR::station: the given station in multi-station mode,
 * COM_INFO::stationNo otherwise.
 *
 * Any thread; takes the list lock and the image lock.
 *
 * @param label     host text carried in the request (RW_VAR::label).
 * @param areaType  area 0 to 9.
 * @param addrText  the first address, as PLCAddressChangeIntef() reads it.
 * @param station   the station, in multi-station mode; ignored otherwise.
 * @param values    one byte per bit (exactly 1 sets it) or two per word,
 *                  low byte first; bytes beyond the array count as 0 in
 *                  write mode 2 and leave the image as it was otherwise.
 *                  Null is refused.
 * @param count     bits or words to write.
 * @param ownerKind the requester's category (RW_VAR::ownerKind).
 * @param ownerId   the requester's identity (RW_VAR::ownerId).
 * @return outside write mode 2: 1 (the values are in the image; an area
 *         type outside 0 to 9 stores nothing). In write
 *         mode 2: the write queue's size after the last piece; 0 when
 *         nothing was queued (area outside 0 to 9, count 0 or less, nothing
 *         inside the area, COM_INFO::blockSize below 1, a piece a link
 *         frame cannot carry, or not room in the write queue for every
 *         piece). 0 also when there is no settings record,
 *         values is null or the address is negative.
 */
int SetRegisterData(QString &label, int areaType, QString &addrText, int station,
                    QByteArray *values, int count, int ownerKind, int ownerId);

///@}
}

#endif
