/** @file tarvik_records.h
 * @brief Records shared between the panel runtime (the host) and libTarvik.
 *
 * The host declares, allocates and reads these records with its own
 * declarations, so every field below keeps its place, its width and its
 * meaning. Nothing may be added, removed or reordered. QString and
 * QByteArray are one pointer wide (Qt 5); the build checks every offset
 * against natural alignment on x86-64 and 32-bit ARM.
 */
#ifndef TARVIK_RECORDS_H
#define TARVIK_RECORDS_H

#include <QtCore/QByteArray>
#include <QtCore/QString>

/** One request: a read or a write of a contiguous range of one controller
 * memory area, with the identity of whoever asked for it. */
struct RW_VAR {
    int ownerKind = 0; ///< category of the requester on the host side
    int ownerId = 0;   ///< identity of the requester within its category
    int rwFlag = 0;    ///< 0 read, 1 write
    int relayMode = 0; ///< copy of COM_INFO.relayMode when the request was made
    int nodeId = 0;    ///< node the request belongs to
    int result = 0;    ///< result code of a finished request
    QString label;     ///< host text, never interpreted
    QString addrText;  ///< start address as the user wrote it
    int areaType = 0;  ///< 0..6 bit areas, 7..9 word areas
    int address = 0;   ///< bit number (bit areas) or word number (word areas)
    int station = 0;   ///< controller station number
    int count = 0;     ///< bits, bytes of bits or words
    int aux1 = 0;      ///< extra host value, carried in relay frames only
    int aux2 = 0;      ///< second extra host value
    QByteArray data;   ///< values: one byte per bit, two bytes per word (low byte first)
};

/** One frame of an exchange, with everything needed to judge its reply. */
struct Protocol {
    QByteArray frame;  ///< the bytes to transmit
    int sendLen = 0;   ///< number of bytes to transmit, the size of frame
    int replyLen = 0;  ///< expected reply length; -1 accepts any length
    int dataPos = 0;   ///< index in the reply of the first payload character
    int dataLen = 0;   ///< payload characters; 0 when the reply carries no data
    RW_VAR var;        ///< full copy of the request the frame serves
    int reserved1 = 0; ///< part of the host's layout; never read
    int reserved2 = 0; ///< part of the host's layout; never read
    int reserved3 = 0; ///< part of the host's layout; never read
};

/** The host's communication settings record: 32-bit words 0 to 18. The host
 * owns it and may keep further words of its own behind word 18; the driver
 * never touches those, nor the words marked as the host's own. */
struct COM_INFO {
    int hostWord0;    ///<  0: the host's own
    int hostWord1;    ///<  1: the host's own
    int hostWord2;    ///<  2: the host's own
    int hostWord3;    ///<  3: the host's own
    int blockSize;    ///<  4: largest request: words, or bytes of bits
    int hostWord5;    ///<  5: the host's own
    int stationNo;    ///<  6: station of every request in single-station mode
    int retryLimit;   ///<  7: failed replies tolerated before a drop
    int retryCount;   ///<  8: failed replies since the last drop
    int multiStation; ///<  9: nonzero selects per-station requests and image
    int hostWord10;   ///< 10: cleared by SetComInfo
    int frameTotal;   ///< 11: frames of the exchange in progress
    int frameIndex;   ///< 12: frame whose reply is awaited
    int hostWord13;   ///< 13: cleared by SetComInfo
    int relayMode;    ///< 14: nonzero sends every request as a relay frame
    int localNode;    ///< 15: node id of this panel
    int writeMode;    ///< 16: 2 sends screen writes to the controller
    int cycleDone;    ///< 17: set once the read list has been served
    int callbackTag;  ///< 18: first argument of every callback
};

/** Host callback: (tag, ownerKind, ownerId, status), status 1 = done, 2 = failed
 * (TARVIK_CALLBACK_DONE, TARVIK_CALLBACK_FAILED of tarvik_codes.h).
 * See RegistCallBackFuncIntf(). */
typedef void (*CallBackFunc)(int, int, int, int);

/** One cell of the per-station image: one word, or one byte of eight bits,
 * of one area of one station. */
struct EXTENDVAR {
    int station = 0;  ///< the station the cell belongs to
    int areaType = 0; ///< the area the cell belongs to
    int address = 0;  ///< word number, or first bit of the cell's byte
    QByteArray value; ///< the cell's bytes
};

/** The host's descriptor of one screen variable. hostKind and hostData are
 * the host's own and never read by the driver. */
struct VAR_ITEM {
    quint8 hostKind;  ///< the host's own
    quint8 areaType;  ///< 0..6 bit areas, 7..9 word areas
    quint8 station;   ///< controller station number (multi-station mode)
    int hostData;     ///< the host's own
    QString addrText; ///< start address as the user wrote it
    QString label;    ///< host text, copied into the variable's requests
    int count;        ///< bits (bit areas) or words (word areas)
};

#endif
