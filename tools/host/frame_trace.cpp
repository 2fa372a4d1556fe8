#include "frame_trace.h"

namespace
{

QString hex(const QByteArray &bytes)
{
    return bytes.isEmpty() ? QStringLiteral("(nothing)")
                           : QString::fromLatin1(bytes.toHex(' ').toUpper());
}

QString describeRequest(const FrameRequest &r)
{
    const bool bitArea = r.area >= 0 && r.area <= 6;
    if (r.rwFlag == 0) {
        return bitArea ? QStringLiteral("read bits area %1 at %2, %3 bytes")
                             .arg(r.area)
                             .arg(r.address)
                             .arg(r.count)
                       : QStringLiteral("read words area %1 at %2, %3 words")
                             .arg(r.area)
                             .arg(r.address)
                             .arg(r.count);
    }
    if (bitArea && !r.valueKnown)
        return QStringLiteral("write bit area %1 at %2").arg(r.area).arg(r.address);
    if (bitArea) {
        const bool on = !r.data.isEmpty() && r.data.at(0) == 1;
        return QStringLiteral("%1 bit area %2 at %3")
            .arg(on ? "set" : "clear")
            .arg(r.area)
            .arg(r.address);
    }
    return QStringLiteral("write words area %1 at %2, %3 words")
        .arg(r.area)
        .arg(r.address)
        .arg(r.count);
}

} // namespace

QString describeFrame(const QByteArray &frame, const FrameRequest &request)
{
    const QString text = describeRequest(request);
    if (frame.size() == 1 && frame.at(0) == 0x05)
        return QStringLiteral("probe before ") + text;
    if (!frame.isEmpty() && frame.at(0) != 0x02)
        return QStringLiteral("relay ") + text;
    return text;
}

QString describeResult(int result, bool finished, int received, int expected, int failureCode)
{
    QString what;
    if (result == 1 || result == 100)
        what = finished ? QStringLiteral("good, exchange done") : QStringLiteral("good");
    else if (result == 0)
        what = QStringLiteral("failed, sent again (code %1)").arg(failureCode);
    else
        what = QStringLiteral("dropped (code %1)").arg(result);
    if (result != 1 && result != 100) {
        if (received == 0)
            what += QStringLiteral(": nothing received");
        else if (expected >= 0 && received != expected)
            what += QStringLiteral(": %1 bytes, expected %2").arg(received).arg(expected);
        else
            what += QStringLiteral(": reply rejected");
    }
    return what;
}

QString traceLine(const QByteArray &frame, const QByteArray &reply, const FrameRequest &request,
                  int code, bool finished, int expected)
{
    return QStringLiteral("tx %1 | rx %2 | %3: %4")
        .arg(hex(frame), hex(reply), describeFrame(frame, request),
             describeResult(code, finished, reply.size(), expected));
}
