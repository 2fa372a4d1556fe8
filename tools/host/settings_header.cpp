/*
 * Formats the line and driver settings of a configuration as one sentence of text and changes
 * nothing.
 */
#include "settings_header.h"

QString settingsHeader(const HostConfig &config)
{
    const LineConfig &line = config.line;
    const ComInfoConfig &c = config.comInfo;
    // Only the first letter counts, in upper case: "even" shows as 8E1 with 8 data bits and 1 stop
    // bit, an empty parity as N.
    const QChar parity = line.parity.isEmpty() ? QLatin1Char('N') : line.parity.at(0).toUpper();
    return QStringLiteral("port %1%2, %3 baud %4%5%6, station %7, block size %8, %9 mode, %10, "
                          "retry limit %11, reply timeout %12 ms")
        .arg(line.port, line.rs485 ? QStringLiteral(" (RS-485)") : QString())
        .arg(line.baud)
        .arg(line.dataBits)
        .arg(parity)
        .arg(line.stopBits)
        .arg(c.station)
        .arg(c.blockSize)
        .arg(c.relayMode ? QStringLiteral("relay") : QStringLiteral("link"))
        .arg(c.multiStation ? QStringLiteral("multi-station") : QStringLiteral("single station"))
        .arg(c.retryLimit)
        .arg(line.replyTimeoutMs);
}
