#include "journal_view.h"

#include "address_text.h"
#include "frame_trace.h"
#include "result_words.h"

#include <QtCore/QStringList>

#include <cstring>

namespace
{

constexpr char enq = 0x05;
constexpr char stx = 0x02;
constexpr int relayHeadLength = 21; // a relay frame's request fields, before the values

enum class Kind { Unsigned, Signed };

// One row of the table below. journalJson copies four bytes for each row, so only 4-byte fields
// belong there.
struct Field {
    const char *key;
    std::size_t offset;
    Kind kind;
};

// The numeric fields, in the record's order; source, rwFlag and flags are
// shown in words.
const Field numericFields[] = {
    {"sequence", offsetof(JOURNAL_ENTRY, sequence), Kind::Unsigned},
    {"exchange", offsetof(JOURNAL_ENTRY, exchange), Kind::Unsigned},
    {"frameIndex", offsetof(JOURNAL_ENTRY, frameIndex), Kind::Signed},
    {"frameTotal", offsetof(JOURNAL_ENTRY, frameTotal), Kind::Signed},
    {"station", offsetof(JOURNAL_ENTRY, station), Kind::Signed},
    {"areaType", offsetof(JOURNAL_ENTRY, areaType), Kind::Signed},
    {"address", offsetof(JOURNAL_ENTRY, address), Kind::Signed},
    {"count", offsetof(JOURNAL_ENTRY, count), Kind::Signed},
    {"nodeId", offsetof(JOURNAL_ENTRY, nodeId), Kind::Signed},
    {"ownerKind", offsetof(JOURNAL_ENTRY, ownerKind), Kind::Signed},
    {"ownerId", offsetof(JOURNAL_ENTRY, ownerId), Kind::Signed},
    {"code", offsetof(JOURNAL_ENTRY, code), Kind::Signed},
    {"result", offsetof(JOURNAL_ENTRY, result), Kind::Signed},
    {"retryCount", offsetof(JOURNAL_ENTRY, retryCount), Kind::Signed},
    {"retryLimit", offsetof(JOURNAL_ENTRY, retryLimit), Kind::Signed},
    {"replyLen", offsetof(JOURNAL_ENTRY, replyLen), Kind::Signed},
    {"sentLength", offsetof(JOURNAL_ENTRY, sentLength), Kind::Signed},
    {"replyLength", offsetof(JOURNAL_ENTRY, replyLength), Kind::Signed},
    {"sentKept", offsetof(JOURNAL_ENTRY, sentKept), Kind::Signed},
    {"replyKept", offsetof(JOURNAL_ENTRY, replyKept), Kind::Signed},
};

bool isGood(int result)
{
    // Both 1 and 100 count as success, for DataCom's result as well as for the reply's code.
    return result == 1 || result == 100;
}

bool isBitArea(int area)
{
    // Areas 0 to 6 hold bits. A negative number is no bit area, so isBitWrite turns it down.
    return area >= 0 && area <= 6;
}

// The kept bytes of one array field: as many as the entry says, as far as
// the driver filled the array.
QByteArray keptBytes(const JournalRecord &r, std::size_t arrayOffset, const uint8_t *array,
                     int kept)
{
    // Checked first because the subtraction below is unsigned: a record that ends before the array
    // would otherwise give a huge length.
    if (r.filled <= arrayOffset)
        return QByteArray();
    const int filledBytes = static_cast<int>(
        qMin<quint32>(r.filled - quint32(arrayOffset), quint32(TARVIK_JOURNAL_BYTES)));
    // The smaller length wins: if the entry says 16 bytes but the driver filled 10, the result has
    // 10. A negative count gives none.
    const int n = qBound(0, kept, filledBytes);
    return QByteArray(reinterpret_cast<const char *>(array), n);
}

// Hex of the kept bytes, "(nothing)" for none; a cut field ends in "…" and
// its true length.
QString hexField(const QByteArray &kept, int trueLength, bool cut)
{
    if (trueLength <= 0 && kept.isEmpty())
        return QStringLiteral("(nothing)");
    QString text = QString::fromLatin1(kept.toHex(' ').toUpper());
    // With 3 of 133 bytes kept, the hex of those 3 is followed by "… (133 bytes)". Comparing the
    // lengths catches a shortened field even when its cut flag is not set.
    if (cut || trueLength > kept.size())
        text += QStringLiteral(" \u2026 (%1 bytes)").arg(trueLength);
    return text;
}

QString sourceName(int source, bool forJson)
{
    const SourceWords *const words = sourceWords(source);
    if (!words)
        return QStringLiteral("source %1").arg(source);
    return QString::fromLatin1(forJson ? words->key : words->name);
}

QString directionName(int rwFlag)
{
    switch (rwFlag) {
    case 0:
        return QStringLiteral("read");
    case 1:
        return QStringLiteral("write");
    default:
        return QStringLiteral("direction %1").arg(rwFlag);
    }
}

bool isProbe(const QByteArray &frame)
{
    // A probe is a lone ENQ byte; a longer frame that starts with ENQ is not one.
    return frame.size() == 1 && frame.at(0) == enq;
}

// Whether a bit write's frame sets (1) or clears (0) the bit; -1 when the
// frame does not tell (a probe, or too few bytes kept).
int bitValueOfFrame(const JournalRecord &r)
{
    const QByteArray f = r.sentBytes();
    if (f.isEmpty() || isProbe(f))
        return -1;
    if (f.at(0) == stx) {
        if (f.size() < 2)
            return -1;
        // A frame kept as 02 6F ('o') gives 1 and 02 70 ('p') gives 0; another second byte gives
        // -1.
        return f.at(1) == 'o' ? 1 : f.at(1) == 'p' ? 0 : -1;
    }
    // A relay frame carries the value bytes after its head; none clear it.
    if (r.entry.sentLength <= relayHeadLength + 1)
        return 0;
    // The frame is at least 23 bytes long here, and the byte at index 21 is its first value. If 21
    // bytes or fewer were kept, that value is unknown. The test above uses the true length, so a
    // cut frame is not mistaken for one without values.
    return f.size() > relayHeadLength ? (f.at(relayHeadLength) == 1 ? 1 : 0) : -1;
}

bool isBitWrite(const JournalRecord &r)
{
    return r.entry.rwFlag == 1 && isBitArea(r.entry.areaType);
}

} // namespace

QByteArray JournalRecord::sentBytes() const
{
    // A record too short to hold sentKept yields no bytes, because nothing then says how many of
    // the array are valid.
    return keptBytes(*this, offsetof(JOURNAL_ENTRY, sent), entry.sent,
                     has(offsetof(JOURNAL_ENTRY, sentKept)) ? entry.sentKept : 0);
}

QByteArray JournalRecord::replyBytes() const
{
    return keptBytes(*this, offsetof(JOURNAL_ENTRY, reply), entry.reply,
                     has(offsetof(JOURNAL_ENTRY, replyKept)) ? entry.replyKept : 0);
}

bool JournalRecord::sentCut() const
{
    return has(offsetof(JOURNAL_ENTRY, flags)) && (entry.flags & TARVIK_JOURNAL_SENT_CUT) != 0;
}

bool JournalRecord::replyCut() const
{
    return has(offsetof(JOURNAL_ENTRY, flags)) && (entry.flags & TARVIK_JOURNAL_REPLY_CUT) != 0;
}

bool JournalRecord::good() const
{
    return isGood(entry.result);
}

// A good result ends the exchange only on the last frame: index 0 of 2 goes on, index 1 of 2 ends
// it. Among the other results, 0 means the frame is sent again, so the exchange stays open;
// anything else ends it.
bool JournalRecord::endsExchange() const
{
    // frameIndex is the frame the reply answered, counted from 0.
    return good() ? entry.frameIndex + 1 >= entry.frameTotal : entry.result != 0;
}

QList<JournalRecord> JournalReader::read()
{
    // The driver takes the first record's size as the stride of the array
    // and writes back the bytes it filled, so the size is set anew each time;
    // what it leaves unfilled reads as 0.
    std::memset(buffer.data(), 0, sizeof(JOURNAL_ENTRY) * std::size_t(buffer.size()));
    buffer[0].size = sizeof(JOURNAL_ENTRY);
    const int copied = api.getExchangeJournal(buffer.data(), buffer.size());
    QList<JournalRecord> out;
    for (int i = 0; i < qBound(0, copied, buffer.size()); ++i) {
        JournalRecord r;
        r.entry = buffer.at(i);
        r.filled = qMin<quint32>(r.entry.size, sizeof(JOURNAL_ENTRY));
        out.append(r);
    }
    return out;
}

namespace
{

// What the journal's copy of the reply tells of why it failed.
QString journalFault(const JournalRecord &r)
{
    // The checks go from what needs the least evidence to what needs both frames whole: anything
    // received, the length, the first byte, then the full comparison.
    const JOURNAL_ENTRY &e = r.entry;
    if (e.replyLength == 0)
        return QStringLiteral("nothing received");
    // Both are true lengths, so this also holds for a cut reply: 20 received against 21 expected
    // is reported as such. A negative replyLen skips the comparison.
    if (e.replyLen >= 0 && e.replyLength != e.replyLen)
        return QStringLiteral("%1 bytes, expected %2").arg(e.replyLength).arg(e.replyLen);
    if (r.replyCut() || r.sentCut()) {
        // Only the start is kept: its first byte can still be judged.
        const QByteArray kept = r.replyBytes();
        // A first byte other than ACK (0x06) is already a fault. Only that byte is passed on, with
        // a length of 1, so the bytes that were not kept do not affect the verdict.
        if (!kept.isEmpty() && kept.at(0) != 0x06)
            return replyFault(QByteArray(), kept.left(1), 1);
        return QStringLiteral("the journal keeps too little of the reply to tell which byte");
    }
    return replyFault(r.sentBytes(), r.replyBytes(), e.replyLen);
}

} // namespace

QString decodeEntry(const JournalRecord &r)
{
    const JOURNAL_ENTRY &e = r.entry;
    FrameRequest request;
    request.rwFlag = e.rwFlag;
    request.area = e.areaType;
    request.address = e.address;
    request.count = e.count;
    request.station = e.station;
    request.ownerKind = e.ownerKind;
    request.ownerId = e.ownerId;
    if (isBitWrite(r)) {
        const int value = bitValueOfFrame(r);
        // A probe gives -1 and leaves the value unknown. A clear is known but leaves data empty;
        // only a set puts the single byte 1 there.
        request.valueKnown = value >= 0;
        if (value > 0)
            request.data = QByteArray(1, 1);
    }
    // A good code is passed as 0, so 1 and 100 do not reach describeResult as failures.
    const int failureCode = isGood(e.code) ? 0 : e.code;
    return describeFrame(r.sentBytes(), request) + QStringLiteral(": ") +
           describeResult(e.result, r.endsExchange(), journalFault(r), failureCode);
}

QString journalLine(const JournalRecord &record, const QString &decoding)
{
    const JOURNAL_ENTRY &e = record.entry;
    const auto num = [&record](std::size_t offset, qint64 value) {
        return record.has(offset) ? QString::number(value) : QStringLiteral("?");
    };
    QStringList parts;
    parts << QStringLiteral("seq %1").arg(num(offsetof(JOURNAL_ENTRY, sequence), e.sequence))
          << QStringLiteral("exchange %1").arg(num(offsetof(JOURNAL_ENTRY, exchange), e.exchange))
          << (record.has(offsetof(JOURNAL_ENTRY, source)) ? sourceName(e.source, false)
                                                          : QStringLiteral("source ?"))
          << QStringLiteral("frame %1/%2")
                 .arg(num(offsetof(JOURNAL_ENTRY, frameIndex), qint64(e.frameIndex) + 1),
                      num(offsetof(JOURNAL_ENTRY, frameTotal), e.frameTotal))
          << QStringLiteral("station %1").arg(num(offsetof(JOURNAL_ENTRY, station), e.station))
          << QStringLiteral("area %1").arg(num(offsetof(JOURNAL_ENTRY, areaType), e.areaType))
          << QStringLiteral("address %1")
                 .arg(record.has(offsetof(JOURNAL_ENTRY, address)) &&
                              record.has(offsetof(JOURNAL_ENTRY, areaType))
                          ? tool_options::addressWithNumber(e.areaType, e.address)
                          : num(offsetof(JOURNAL_ENTRY, address), e.address))
          << QStringLiteral("count %1").arg(num(offsetof(JOURNAL_ENTRY, count), e.count))
          << (record.has(offsetof(JOURNAL_ENTRY, rwFlag)) ? directionName(e.rwFlag)
                                                          : QStringLiteral("direction ?"))
          << QStringLiteral("code %1").arg(num(offsetof(JOURNAL_ENTRY, code), e.code))
          << QStringLiteral("result %1").arg(num(offsetof(JOURNAL_ENTRY, result), e.result));
    return QStringLiteral("%1 | tx %2 | rx %3 | %4")
        .arg(parts.join(QStringLiteral(", ")),
             hexField(record.sentBytes(), e.sentLength, record.sentCut()),
             hexField(record.replyBytes(), e.replyLength, record.replyCut()), decoding);
}

QJsonObject journalJson(const JournalRecord &record, const QString &decoding)
{
    const JOURNAL_ENTRY &e = record.entry;
    QJsonObject out;
    for (const Field &f : numericFields) {
        if (!record.has(f.offset))
            continue;
        quint32 word;
        std::memcpy(&word, reinterpret_cast<const unsigned char *>(&e) + f.offset, sizeof word);
        out.insert(f.key, f.kind == Kind::Unsigned ? static_cast<double>(word)
                                                   : static_cast<double>(qint32(word)));
    }
    // The reply's code and DataCom's result in words beside the numbers.
    if (record.has(offsetof(JOURNAL_ENTRY, code)))
        out.insert("codeMeaning", resultMeaning(e.code));
    if (record.has(offsetof(JOURNAL_ENTRY, result)))
        out.insert("resultMeaning", resultMeaning(e.result));
    // The address as targets write it ("20" for bit 32 of area 0).
    if (record.has(offsetof(JOURNAL_ENTRY, address)) &&
        record.has(offsetof(JOURNAL_ENTRY, areaType)))
        out.insert("addressText", tool_options::addressText(e.areaType, e.address));
    if (record.has(offsetof(JOURNAL_ENTRY, source)))
        out.insert("source", sourceName(e.source, true));
    if (record.has(offsetof(JOURNAL_ENTRY, rwFlag)))
        out.insert("direction", directionName(e.rwFlag));
    if (record.has(offsetof(JOURNAL_ENTRY, flags))) {
        out.insert("sentCut", record.sentCut());
        out.insert("replyCut", record.replyCut());
    }
    if (record.filled > offsetof(JOURNAL_ENTRY, sent))
        out.insert("sent", QString::fromLatin1(record.sentBytes().toHex(' ').toUpper()));
    if (record.filled > offsetof(JOURNAL_ENTRY, reply))
        out.insert("reply", QString::fromLatin1(record.replyBytes().toHex(' ').toUpper()));
    out.insert("decoding", decoding);
    return out;
}
