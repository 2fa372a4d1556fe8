/** @file tarvik_merge.h
 * @brief A merged multi-station read list: fewer exchanges per cycle, the
 * same values.
 *
 * In multi-station operation (COM_INFO::multiStation nonzero)
 * ReCreatReadVarList() cuts each variable into blocks and merges nothing:
 * one exchange per block of every variable, even when a station's
 * variables lie side by side. MergeStationReads(1) asks it to merge them
 * per station instead, by the rules of the single-station build: the
 * blocks are gathered by station and area, ordered by address, and
 * neighbouring, overlapping or nearby ones become one request while it
 * stays within COM_INFO::blockSize (words, or bytes of bits). A gap between
 * two variables is read with them when the request still fits: a cycle
 * always takes fewer exchanges, but with a few scattered variables per
 * station the gaps can keep the line busy longer than the plain list does.
 *
 * The reply of a merged request is stored into the per-station cells of
 * the variables it covers, and only those: a gap read in passing creates no
 * cell and stamps none. So GetRegisterData() and GetRegisterDataQuality()
 * give a screen the same values and the same quality as the plain list
 * does: a good merged reply makes every covered variable's cells good, a
 * dropped one marks the station as a dropped single read does, and a reply
 * too short for a cell empties it, as it would the cell of a single read.
 *
 * Merging is off after load. While it is off, the read list, its frames on
 * the line and everything the driver does are exactly those of the plain
 * build.
 *
 * @par When it takes effect
 * At the next ReCreatReadVarList(), which reads the setting once as it
 * starts: the read list in place stays as it was built (the driver keeps no
 * copy of the screens' variables, so it cannot rebuild the list by
 * itself). A reply to a request of a list that a rebuild has replaced
 * meanwhile is stored whole, as any reply is.
 *
 * @par What it changes, and what not
 * - Only the multi-station build. The single-station build merges already
 *   and is the same either way; so are AddListReadVar() (its requests are
 *   stored whole), the write queue and the one-shot reads of
 *   AddListOnceReadVar(), which are cut and sent exactly as before.
 * - A host that switches to single-station operation while a merged list
 *   is in place gets its replies stored whole into the single-station
 *   arrays, as every reply there is.
 * - ReCreatReadVarList() returns the number of requests of the merged
 *   list. Its order: stations ascending, and per station the areas 0 to 9
 *   (any other area type after them), each by ascending address.
 * - COM_INFO::cycleDone is set by the same rule, counted in the merged
 *   list's requests: once every merged request has been served.
 * - A request no frame can carry is set aside, and counted in the link
 *   statistics' requests without a frame, once per merged request per
 *   turn (the plain list counts each of its blocks). A link frame reaches
 *   each area only up to a fixed controller byte: blocks that end within
 *   that reach are never merged with blocks that end beyond it, so merging
 *   never makes a request the controller refuses out of ones it answers;
 *   blocks beyond it merge among themselves, for relay frames (in link
 *   mode they have no frame, merged or not).
 * - No request spans more than one frame carries: 127 words or 255 bytes
 *   within a link frame's reach, 65,535 units beyond it, even when
 *   COM_INFO::blockSize is larger.
 *
 * Thread safety: any thread at any time, the host's callback included; it
 * takes no lock.
 *
 * The entry point carries the symbol version TARVIK_1.2.
 */
#ifndef TARVIK_MERGE_H
#define TARVIK_MERGE_H

#ifdef __cplusplus
extern "C" {
#endif

/** Turns the merging of the multi-station read list on or off, from the
 * next ReCreatReadVarList() on.
 *
 * @param merge 1 merges, 0 builds the list unmerged, block by block (the setting after
 *              load); any other value changes nothing, to ask the setting.
 * @return the setting before the call: 1 merging, 0 not.
 */
int MergeStationReads(int merge);

#ifdef __cplusplus
}
#endif

#endif
