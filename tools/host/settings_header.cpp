/*
 * Puts the settings of a run into one line of text and, separately, the risks among them into a
 * list of warnings; both functions use the same test of the settle time, so the mark in the line
 * and the warning appear together.
 */
#include "settings_header.h"

namespace
{

// A negative settle time stands for the reply timeout itself and so does not count as below it.
// With a reply timeout of 300 ms, 0 and 50 give true, 300 and -1 give false.
bool settleBelowReplyTimeout(const LineConfig &line, const LineTiming &timing)
{
    return timing.settleMs >= 0 && timing.settleMs < line.replyTimeoutMs;
}

} // namespace

QString settingsHeader(const HostConfig &config, const LineTiming &timing)
{
    const LineConfig &line = config.line;
    const ComInfoConfig &c = config.comInfo;
    // Only the first letter of the parity is shown, in upper case, so "even" reads as E; an empty
    // parity reads as N.
    const QChar parity = line.parity.isEmpty() ? QLatin1Char('N') : line.parity.at(0).toUpper();
    QString header =
        QStringLiteral("port %1%2, %3 baud %4%5%6, station %7, block size %8, %9 mode, %10, "
                       "retry limit %11, reply timeout %12 ms")
            .arg(SerialLine::portPath(line.port),
                 line.rs485 ? QStringLiteral(" (RS-485)") : QString())
            .arg(line.baud)
            .arg(line.dataBits)
            .arg(parity)
            .arg(line.stopBits)
            .arg(c.station)
            .arg(c.blockSize)
            .arg(c.relayMode ? QStringLiteral("relay") : QStringLiteral("link"))
            .arg(c.multiStation ? QStringLiteral("multi-station")
                                : QStringLiteral("single station"))
            .arg(c.retryLimit)
            .arg(line.replyTimeoutMs);
    // A negative settle time was not given explicitly and is left out of the line.
    if (timing.settleMs >= 0) {
        header += QStringLiteral(", settle time %1 ms").arg(timing.settleMs);
        if (settleBelowReplyTimeout(line, timing))
            header += QStringLiteral(" (unsafe: below the reply timeout)");
    }
    return header;
}

QStringList settingsWarnings(const LineConfig &line, const LineTiming &timing)
{
    QStringList warnings;
    if (settleBelowReplyTimeout(line, timing))
        warnings << QStringLiteral(
                        "settle time %1 ms is below the reply timeout (%2 ms): a reply that comes "
                        "after its timeout can be taken for the next frame's reply, and a value "
                        "can then show another range's data as fresh; keep a short settle time "
                        "for a line known to be clean")
                        .arg(timing.settleMs)
                        .arg(line.replyTimeoutMs);
    return warnings;
}
