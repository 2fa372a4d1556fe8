/** @file tarvik_internal.h
 * @brief Functions libTarvik exports with C++ linkage, under their own names.
 *
 * A host may declare and call them; the parameter types are part of the
 * exported names and therefore never change. They are the pieces the entry
 * points of tarvik.h are made of: address texts, check sums, frame
 * builders, reply judging, list helpers and the register image.
 *
 * Unless a function says otherwise it takes no lock. The frame builders and
 * the reply functions work on the driver's send queue and settings record
 * and belong to the exchange thread, between ComCommunication() and
 * DataCom(); calling them elsewhere races with the exchange loop. The image
 * functions that do not take the image lock say so: their caller holds it.
 */
#ifndef TARVIK_INTERNAL_H
#define TARVIK_INTERNAL_H

#include "tarvik_records.h"

#include <QtCore/QList>

/** @name Records and address texts */
///@{

/** Copies a request into the record DataCom() hands back, without its values.
 *
 * Every field of source but RW_VAR::data is copied; target's RW_VAR::data
 * is emptied.
 *
 * @param source the request.
 * @param target receives the copy.
 */
void passRetValue(const RW_VAR &source, RW_VAR &target);

/** Converts an address text into an address number.
 *
 * The conversion of PLCAddressChangeIntef(), without its null check.
 *
 * @param areaType the area the text belongs to: 0 to 4 take a decimal word
 *                 and one hexadecimal bit digit, every other area a decimal
 *                 number.
 * @param text     the address text.
 * @return the address; -1 for an empty text of areas 0 to 4 and for a bit
 *         number beyond the int range.
 */
int StringAddressToInt(int areaType, QString text);

///@}

/** @name Link codec */
///@{

/** Byte sum of the link frames.
 *
 * @param buf the bytes; null gives 0.
 * @param len number of bytes.
 * @return the sum of the bytes as unsigned values, modulo 65536 (the frames
 *         carry its low byte).
 */
int CalSUM(unsigned char *buf, unsigned short len);

/** CRC-16 with the reflected polynomial 0xA001, starting from 0xFFFF.
 *
 * @param buf the bytes; null gives 0xFFFF.
 * @param len number of bytes.
 * @return the CRC, 0 to 0xFFFF.
 */
int CalCRC(unsigned char *buf, unsigned short len);

/** Longitudinal check: the two's complement of the low byte of the byte sum.
 *
 * @param buf the bytes; null counts as no bytes.
 * @param len number of bytes.
 * @return (0xFF - (sum & 0xFF)) + 1: 1 to 256, and 256 (not 0) when the low
 *         byte of the sum is 0.
 */
int CalLRC(unsigned char *buf, unsigned short len);

/** Exclusive or of the bytes.
 *
 * @param buf the bytes; null gives 0.
 * @param len number of bytes.
 * @return 0 to 0xFF.
 */
int CalXOR(unsigned char *buf, unsigned short len);

/** The upper-case hexadecimal character of a digit.
 *
 * @param value 0 to 15.
 * @return '0' + value for values up to 9, 'A' + value - 10 above (0x37 +
 *         value: values beyond 15 give characters beyond 'F').
 */
int DigitalToASCII(int value);

/** The value of a hexadecimal character, as the reply payloads are read.
 *
 * @param code the character.
 * @return 0 for characters up to '/' (0x2F) and for '@' (0x40); code - '0'
 *         for '0' to '?' (0x30 to 0x3F); code - 0x37 for everything above
 *         ('A' to 'F' give 10 to 15; lower case is not recognised).
 */
int ASCIIToDigital(int code);

///@}

/** @name Frame builders and reply validation
 *
 * Each builder appends the frames of one exchange for the request to the
 * driver's send queue (a copy of the request travels in Protocol::var) and
 * sets COM_INFO::frameTotal (2 for link frames: the probe and the request;
 * 1 for a relay frame) and COM_INFO::frameIndex (0). A request a frame
 * cannot carry, or a call without a settings record, queues nothing. The
 * link builders take any area type: the byte address is the area's base
 * (0 for an area outside their kind) plus address / 8 for bits or 2 x
 * address for words, and it, like a read's byte count, must lie in 0 to
 * 0xFF.
 */
///@{

/** Queues a link read: ReadBool() for areas 0 to 6, ReadAnalog() for 7 to 9,
 * nothing for any other area.
 * @param var the read; RW_VAR::count in bytes of bits or in words. Null is refused.
 */
void ReadRegister(RW_VAR *var);

/** Queues a link read of RW_VAR::count bytes of bits from the byte holding
 * bit RW_VAR::address.
 * @param var the read; null is refused.
 */
void ReadBool(RW_VAR *var);

/** Queues a link read of RW_VAR::count words from word RW_VAR::address.
 * @param var the read; null is refused.
 */
void ReadAnalog(RW_VAR *var);

/** Queues a link write: WriteBool() for areas 0 to 6, WriteAnalog() for 7 to
 * 9, nothing for any other area. When the write was queued and the link is
 * up (the last reply was good), its values also go into the register image
 * (the image lock is taken for that).
 * @param var the write; null is refused.
 */
void WriteRegister(RW_VAR *var);

/** Queues a link write of one bit, RW_VAR::address: set when the first byte
 * of RW_VAR::data is exactly 1, cleared otherwise (an empty RW_VAR::data
 * included). The image is not written.
 * @param var the write; null is refused.
 */
void WriteBool(RW_VAR *var);

/** Queues a link write of RW_VAR::count words (at most 127) from word
 * RW_VAR::address, two bytes of RW_VAR::data per word, low byte first;
 * missing bytes are sent as 0. The image is not written.
 * @param var the write; null is refused.
 */
void WriteAnalog(RW_VAR *var);

/** Queues a relay read frame of the request's fields (RW_VAR::count at most
 * 0xFFFF).
 * @param var the read; null is refused.
 */
void Remote_ReadVar(RW_VAR *var);

/** Queues a relay write frame of the request's fields and all of its
 * RW_VAR::data, and puts the values into the register image at once,
 * whether or not the link is up (the image lock is taken for that).
 * @param var the write; null is refused.
 */
void Remote_WriteVar(RW_VAR *var);

/** Validates a reply to the frame at the head of the send queue.
 *
 * The reply to a probe (frame 0 of a link exchange) is one ACK; the reply
 * to a request or a relay frame is ACK, one free character, the body, EOT
 * and the low byte of the byte sum over the body and the EOT as two
 * upper-case hexadecimal characters. The length is not compared with
 * Protocol::replyLen here.
 *
 * @param reply  the bytes received; null is invalid.
 * @param length bytes of reply to judge; negative or more than the array
 *               holds is invalid.
 * @return 0 invalid (also without a settings record or a pending frame), 1
 *         a good data reply (the head request has RW_VAR::rwFlag 0), 2 a
 *         good acknowledgement (a probe, or RW_VAR::rwFlag 1).
 */
int CheckGetData(QByteArray *reply, int length);

///@}

/** @name Reply processing and result codes */
///@{

/** Judges the reply to the head frame as a request of this panel's node.
 *
 * Length checks first (length 0 when a reply is expected: nothing
 * received; a length other than Protocol::replyLen, unless that is -1:
 * wrong length), then CheckGetData(). A good data reply is stored in the
 * register image (under the image lock). The frame stays queued and no
 * retry is counted: that is DataCom()'s part.
 *
 * @param reply  the bytes received; null reads as nothing received.
 * @param length bytes of reply that came.
 * @return 1 good, or the failure code 10 + k, 40 + k or 70 + k (see
 *         GetDriverReturnValue()); 0 without a pending frame or settings
 *         record.
 */
int DealDataOfLocalArea(QByteArray *reply, int length);

/** Judges the reply to the head frame as another node's request, as
 * DealDataOfLocalArea() does, but never stores anything.
 *
 * @param reply  the bytes received; null reads as nothing received.
 * @param length bytes of reply that came.
 * @return 100 good, or the failure code 110 + k, 140 + k or 170 + k; 0
 *         without a pending frame or settings record.
 */
int DealDataOfRemoteArea(QByteArray *reply, int length);

/** The result code of a judged reply.
 *
 * k is the head frame's RW_VAR::ownerKind + 1 for owner kinds 0 to 11, and 1
 * for any other owner kind or when no frame is pending.
 *
 * @param outcome 0 good, 1 rejected, 2 nothing received, 3 wrong length;
 *                4 to 7 the same for another node's request.
 * @return 1, 10 + k, 40 + k, 70 + k, 100, 110 + k, 140 + k or 170 + k for
 *         outcomes 0 to 7; 200 (TARVIK_RESULT_UNKNOWN_OUTCOME) for any other
 *         outcome.
 */
int GetDriverReturnValue(int outcome);

/** A failure code from its base.
 *
 * @param base 10, 40, 70, 110, 140 or 170.
 * @return base + k, k as in GetDriverReturnValue().
 */
int SwitchErrorReturn(int base);

///@}

/** @name Read list helpers */
///@{

/** Cuts a range into blocks and appends one copy of the request per block.
 *
 * Block j begins at RW_VAR::address + j x size and holds size units, the
 * last one the remainder. The request is rewritten: its RW_VAR::address
 * and RW_VAR::count are left as the last block's. Nothing happens for a
 * total of 0 or less or a size below 1; blocks whose first address would
 * leave the int range are not made.
 *
 * @param total units to cut, from RW_VAR::address on.
 * @param size  units per block.
 * @param var   the request to copy; null is refused.
 * @param list  receives the blocks; null is refused.
 */
void WhetherGroup(int total, int size, RW_VAR *var, QList<RW_VAR> *list);

/** Orders a list by RW_VAR::address, ascending; entries with equal
 * addresses keep their order.
 * @param list the list; null is refused.
 */
void Bubble_Sort(QList<RW_VAR> *list);

///@}

/** @name Register image
 *
 * The raw-pointer functions serve only the positions that lie inside the
 * image array the pointer points into; for storage of the caller's own they
 * refuse only negative positions.
 */
///@{

/** Sets count bits from bit start of area: bit start + i becomes 1 when
 * values[i] is exactly 1 and 0 for any other byte; bits past the end of
 * values keep their state.
 * @param start first bit.
 * @param area  bit storage, eight bits a byte, bit n in byte n / 8 at 1 << n % 8.
 * @param values one byte per bit; null is refused.
 * @param count bits to set.
 */
void SetBitToUC(int start, unsigned char *area, QByteArray *values, int count);

/** Sets count words from word start of area: word start + i becomes
 * values[2i] + 256 x values[2i + 1] when both bytes exist, and keeps its
 * value otherwise.
 * @param start  first word.
 * @param area   word storage.
 * @param values two bytes per word, low byte first; null is refused.
 * @param count  words to set.
 */
void SetWordToUS(int start, unsigned short *area, QByteArray *values, int count);

/** Reads count bits from bit start of area into out, one byte (0 or 1) per
 * bit; bits outside the image array read 0. out grows when shorter and is
 * never shortened.
 * @param out   receives the bits.
 * @param area  bit storage.
 * @param start first bit.
 * @param count bits to read (cut to the array's size).
 */
void GetBitFromUC(QByteArray &out, unsigned char *area, int start, int count);

/** Reads count words from word start of area into out, two bytes per word,
 * low byte first; words outside the image array read 0. out grows when
 * shorter and is never shortened.
 * @param out   receives the words.
 * @param area  word storage.
 * @param start first word.
 * @param count words to read (cut to the array's size).
 */
void GetWordFromUS(QByteArray &out, unsigned short *area, int start, int count);

/** Puts a request's values into the register image: the single-station
 * arrays, or the cells of RW_VAR::station in multi-station mode. Takes the
 * image lock; does nothing without a settings record.
 * @param var the request (RW_VAR::areaType, RW_VAR::address, RW_VAR::count,
 *            RW_VAR::data); null is refused.
 */
void WriteDataToLocal(RW_VAR *var);

/** Stores the payload of a data reply to the head frame into the register
 * image, where Protocol::var, Protocol::dataPos and Protocol::dataLen say.
 * Nothing outside the reply array is read. The caller holds the image lock.
 * @param reply the reply; null is refused.
 */
void SaveToLocalDataErea(QByteArray *reply);

/** Stores the head frame's word payload (four characters a word) into area
 * from word RW_VAR::address of the head request. The caller holds the image
 * lock.
 * @param reply the reply; null is refused.
 * @param area  word storage; null is refused.
 */
void SaveWordToUS(QByteArray *reply, unsigned short *area);

/** Stores the head frame's bit payload (two characters a byte) into area
 * from the byte holding bit RW_VAR::address of the head request. The caller
 * holds the image lock.
 * @param reply the reply; null is refused.
 * @param area  bit storage; null is refused.
 */
void SaveBitToUC(QByteArray *reply, unsigned char *area);

/** The index in the per-station image of a cell, which is made (four zero
 * bytes) when missing. The caller holds the image lock.
 * @param station  the cell's station.
 * @param areaType the cell's area.
 * @param address  a word number, or the first bit of the cell's byte.
 * @return the cell's index in the driver's list of EXTENDVAR cells.
 */
int ExtendFindSameVar(int station, int areaType, int address);

///@}

/** @name Library-wide values kept for the host by FlashLocalRegister() */
///@{
extern int LB;  ///< first value of FlashLocalRegister(); never read by the driver
extern int LW;  ///< second value of FlashLocalRegister(); never read by the driver
extern int RWI; ///< third value of FlashLocalRegister(); never read by the driver
///@}

#endif
