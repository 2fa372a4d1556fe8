/*
 * Turns one exchange on the line, the bytes sent and the bytes that came back, into a single line
 * of text. traceLine puts together the raw bytes in hex, the request as describeFrame words it and
 * the outcome as describeResult words it, with the form check of replyFault feeding the latter.
 * The functions keep no state and read only their arguments, so each can also be called alone and
 * in any order.
 */
#include "frame_trace.h"

#include "address_text.h"
#include "link/hex_frame.h"
#include "result_words.h"

namespace
{

// The characters of a reply's field, with '.' for a byte that is no
// printable character.
QString printable(const QByteArray &bytes)
{
    // Bytes from 0x80 up become '.' whether char is signed or not: as negative values they fail
    // the first comparison, as large ones the second.
    QString out;
    for (const char c : bytes)
        out += (c >= 0x20 && c < 0x7F) ? QChar::fromLatin1(c) : QLatin1Char('.');
    return out;
}

QString byteHex(char c)
{
    // Without the cast a byte of 0x80 or more could widen to a negative int and no longer print as
    // its two digits. Byte 5 gives "05".
    return QStringLiteral("%1")
        .arg(static_cast<unsigned char>(c), 2, 16, QLatin1Char('0'))
        .toUpper();
}

QString hex(const QByteArray &bytes)
{
    return bytes.isEmpty() ? QStringLiteral("(nothing)")
                           : QString::fromLatin1(bytes.toHex(' ').toUpper());
}

QString describeRequest(const FrameRequest &r)
{
    const bool bitArea = r.area >= 0 && r.area <= 6;
    // "area 0 at 20 (bit 32)": the address as targets and configuration
    // write it, and the plain bit number where the two differ.
    const QString where = QStringLiteral("area %1 at %2")
                              .arg(r.area)
                              .arg(tool_options::addressWithNumber(r.area, r.address));
    // Only 0 is a read; every other flag value is worded as a write. A read of a bit area gives
    // its count in bytes, not bits.
    if (r.rwFlag == 0) {
        return bitArea ? QStringLiteral("read bits %1, %2 bytes").arg(where).arg(r.count)
                       : QStringLiteral("read words %1, %2 words").arg(where).arg(r.count);
    }
    if (bitArea && !r.valueKnown)
        return QStringLiteral("write bit %1").arg(where);
    if (bitArea) {
        // Only a first data byte of exactly 1 reads as "set"; empty data or another value reads as
        // "clear".
        const bool on = !r.data.isEmpty() && r.data.at(0) == 1;
        return QStringLiteral("%1 bit %2").arg(on ? "set" : "clear", where);
    }
    return QStringLiteral("write words %1, %2 words").arg(where).arg(r.count);
}

} // namespace

QString describeFrame(const QByteArray &frame, const FrameRequest &request)
{
    const QString text = describeRequest(request);
    // The probe must be tested first: its single byte 0x05 is not 0x02 either, so the next test
    // would call it a relay frame.
    if (frame.size() == 1 && frame.at(0) == 0x05)
        return QStringLiteral("probe before ") + text;
    if (!frame.isEmpty() && frame.at(0) != 0x02)
        return QStringLiteral("relay ") + text;
    return text;
}

// The first fault found is the one reported, and length comes before content: a lone byte 15 where
// 5 bytes were expected gives "1 bytes, expected 5", not a complaint about byte 0.
QString replyFault(const QByteArray &frame, const QByteArray &reply, int expected)
{
    using namespace hex_frame;
    const int n = reply.size();
    if (n == 0)
        return QStringLiteral("nothing received");
    if (expected >= 0 && n != expected)
        return QStringLiteral("%1 bytes, expected %2").arg(n).arg(expected);
    const QString ack = QStringLiteral("byte 0 is %1, expected 06 (ACK)").arg(byteHex(reply.at(0)));
    // A probe is answered by one ACK alone.
    if (frame.size() == 1 && frame.at(0) == kEnq)
        return reply.at(0) != kAck ? ack : QString();
    // Every other reply: ACK, one character, the body, EOT, two sum characters.
    if (n < 5)
        return QStringLiteral("%1 bytes, shorter than any reply (5)").arg(n);
    if (reply.at(0) != kAck)
        return ack;
    // At least 5 bytes are present here, so n - 3 is 2 or more and cannot fall on the ACK or the
    // character after it.
    if (reply.at(n - 3) != kEot)
        return QStringLiteral("byte %1 is %2, expected 04 (EOT)")
            .arg(n - 3)
            .arg(byteHex(reply.at(n - 3)));
    // The sum skips the first two bytes and runs through the EOT, cut to its low 8 bits. In a
    // reply of 12 bytes it covers bytes 2 to 9, and bytes 10 and 11 hold its two hex digits.
    const unsigned sum = byteSum(reply.constData() + 2, n - 4) & 0xFFu;
    if (!isHexByte(reply.constData() + n - 2, sum)) {
        char want[2];
        putHexByte(want, sum);
        // The reply's own characters go in with the last arg call, so a '%' and digit among them
        // are not taken for a place marker.
        return QStringLiteral("check sum (bytes %1-%2) is \"%3\", expected \"%4\"")
            .arg(n - 2)
            .arg(n - 1)
            .arg(printable(reply.mid(n - 2)), QString::fromLatin1(want, 2));
    }
    return QString();
}

QString describeResult(int result, bool finished, const QString &fault, int failureCode)
{
    if (isGoodResult(result))
        return finished ? QStringLiteral("good, exchange done") : QStringLiteral("good");
    QString what;
    if (result == 0) {
        what = failureCode != 0 ? QStringLiteral("failed, sent again: %1 (code %2)")
                                      .arg(resultMeaning(failureCode))
                                      .arg(failureCode)
                                : QStringLiteral("failed, sent again (code 0)");
    } else {
        what = QStringLiteral("dropped: %1 (code %2)").arg(resultMeaning(result)).arg(result);
    }
    // A bad result with no fault means that replyFault accepted the bytes, so the cause must lie
    // in what they say.
    if (fault.isEmpty())
        return what + QStringLiteral(": the reply's form is right, its content does not answer the "
                                     "request");
    // "dropped: nothing received (code 41)" needs no second "nothing received".
    if (result != 0 && fault == resultMeaning(result))
        return what;
    return what + QStringLiteral(": ") + fault;
}

// No failure code is passed on to describeResult, so a frame that is sent again reads "(code 0)"
// here. One arg call fills all four places in a single pass, which keeps reply text holding a "%1"
// intact.
QString traceLine(const QByteArray &frame, const QByteArray &reply, const FrameRequest &request,
                  int code, bool finished, int expected)
{
    return QStringLiteral("tx %1 | rx %2 | %3: %4")
        .arg(hex(frame), hex(reply), describeFrame(frame, request),
             describeResult(code, finished, replyFault(frame, reply, expected)));
}
