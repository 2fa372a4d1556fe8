// The driver's exchange journal (GetExchangeJournal): copies of its entries
// with the record's size field, and their decoding in the words of --trace.
#ifndef TARVIK_HOST_JOURNAL_VIEW_H
#define TARVIK_HOST_JOURNAL_VIEW_H

#include "driver_api.h"

#include <QtCore/QByteArray>
#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVector>

#include <cstddef>

struct JournalRecord {
    JOURNAL_ENTRY entry{};
    quint32 filled = 0; // bytes the driver filled

    // Whether the driver filled the field of bytes at this offset.
    bool has(std::size_t offset, std::size_t bytes = 4) const { return offset + bytes <= filled; }
    // The kept bytes of the frame and of the reply (those the driver filled).
    QByteArray sentBytes() const;
    QByteArray replyBytes() const;
    bool sentCut() const;
    bool replyCut() const;
    // DataCom returned a good result; the exchange ended with this call.
    bool good() const;
    bool endsExchange() const;
};

// Copies the journal, oldest entry first.
class JournalReader
{
  public:
    explicit JournalReader(const DriverApi &api) : api(api), buffer(TARVIK_JOURNAL_ENTRIES) {}
    QList<JournalRecord> read();

  private:
    const DriverApi &api;
    QVector<JOURNAL_ENTRY> buffer;
};

// The decoding of an entry as --trace words it: "probe before read words
// area 7 at 10, 8 words: good". A bit write whose frame does not tell
// whether it sets or clears (its probe) is a "write bit".
QString decodeEntry(const JournalRecord &record);

// "seq 41, exchange 17, read list, frame 2/2, station 1, area 7, address 10,
// count 8, read, code 1, result 1 | tx 02 ... | rx 02 ... … (133 bytes) |
// read words area 7 at 10, 8 words: good, exchange done"; in areas 0..4 the
// address as targets write it and its bit number: "address 20 (bit 32)".
QString journalLine(const JournalRecord &record, const QString &decoding);

// Every field the driver filled, by the record's field names; source and
// direction in words, the address also as text ("addressText"), the bytes
// in hex, the cut flags as booleans.
QJsonObject journalJson(const JournalRecord &record, const QString &decoding);

#endif
