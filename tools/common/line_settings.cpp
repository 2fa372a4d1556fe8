/*
 * Checks serial line settings and translates them for termios. One table, namedRates, feeds both
 * standardBaudRates and termiosSpeed, so a rate that passes isStandardBaud also has a speed code.
 * The check functions fill *error when they refuse a value and leave it alone otherwise.
 */
#include "line_settings.h"

#include <QtCore/QStringList>

#include <termios.h>

namespace tool_options
{

namespace
{

// A termios constant such as B9600 is a code that need not equal 9600, so both are kept.
struct NamedRate {
    int baud;
    speed_t speed;
};

// The rates termios names on this system, by its own constants, so that a
// rate it lacks is not offered.
const QList<NamedRate> &namedRates()
{
    static const QList<NamedRate> rates = [] {
        // Rates stay in rising order, here and in the appends below: checkBaud names the last one
        // as the highest.
        QList<NamedRate> r = {{50, B50},     {75, B75},       {110, B110},    {134, B134},
                              {150, B150},   {200, B200},     {300, B300},    {600, B600},
                              {1200, B1200}, {1800, B1800},   {2400, B2400},  {4800, B4800},
                              {9600, B9600}, {19200, B19200}, {38400, B38400}};
#ifdef B57600
        r.append({57600, B57600});
#endif
#ifdef B115200
        r.append({115200, B115200});
#endif
#ifdef B230400
        r.append({230400, B230400});
#endif
#ifdef B460800
        r.append({460800, B460800});
#endif
#ifdef B500000
        r.append({500000, B500000});
#endif
#ifdef B576000
        r.append({576000, B576000});
#endif
#ifdef B921600
        r.append({921600, B921600});
#endif
#ifdef B1000000
        r.append({1000000, B1000000});
#endif
#ifdef B1152000
        r.append({1152000, B1152000});
#endif
#ifdef B1500000
        r.append({1500000, B1500000});
#endif
#ifdef B2000000
        r.append({2000000, B2000000});
#endif
#ifdef B2500000
        r.append({2500000, B2500000});
#endif
#ifdef B3000000
        r.append({3000000, B3000000});
#endif
#ifdef B3500000
        r.append({3500000, B3500000});
#endif
#ifdef B4000000
        r.append({4000000, B4000000});
#endif
        return r;
    }();
    return rates;
}

} // namespace

const QList<int> &standardBaudRates()
{
    static const QList<int> rates = [] {
        QList<int> r;
        for (const NamedRate &rate : namedRates())
            r << rate.baud;
        return r;
    }();
    return rates;
}

bool termiosSpeed(int baud, unsigned *speed)
{
    for (const NamedRate &rate : namedRates()) {
        // *speed is written only on a match: 9600 stores B9600, while 12345 leaves it unchanged
        // and ends in false.
        if (rate.baud == baud) {
            *speed = rate.speed;
            return true;
        }
    }
    return false;
}

bool isStandardBaud(int baud)
{
    return standardBaudRates().contains(baud);
}

bool checkBaud(int baud, bool custom, QString *error)
{
    // With custom set the range alone decides and the table is not consulted; zero and negative
    // rates fail here.
    if (custom) {
        if (baud >= 1 && baud <= kHighestCustomBaud)
            return true;
        *error =
            QStringLiteral("baud rate %1 is not from 1 to %2").arg(baud).arg(kHighestCustomBaud);
        return false;
    }
    if (isStandardBaud(baud))
        return true;
    // The message names eight familiar rates instead of the whole table, and takes the top rate
    // from the table because it depends on the system.
    QStringList common;
    for (const int rate : {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200})
        common << QString::number(rate);
    *error = QStringLiteral("baud rate %1 is not a standard rate (%2, ... up to %3); give "
                            "--custom-baud to use it anyway")
                 .arg(baud)
                 .arg(common.join(", "))
                 .arg(standardBaudRates().constLast());
    return false;
}

bool checkDataBits(int bits, QString *error)
{
    // These are the character sizes termios can express, CS5 to CS8.
    if (bits >= 5 && bits <= 8)
        return true;
    *error = QStringLiteral("data bits must be 5 to 8, not %1").arg(bits);
    return false;
}

bool checkStopBits(int bits, QString *error)
{
    if (bits == 1 || bits == 2)
        return true;
    *error = QStringLiteral("stop bits must be 1 or 2, not %1").arg(bits);
    return false;
}

char parityLetter(const QString &text)
{
    // Case is ignored, so "Even" gives 'E', but the whole word must match: "e" gives 0, as does
    // any other text.
    const QString t = text.toLower();
    if (t == QLatin1String("none"))
        return 'N';
    if (t == QLatin1String("even"))
        return 'E';
    if (t == QLatin1String("odd"))
        return 'O';
    return 0;
}

} // namespace tool_options
