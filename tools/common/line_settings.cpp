#include "line_settings.h"

#include <QtCore/QStringList>

#include <termios.h>

namespace tool_options
{

const QList<int> &standardBaudRates()
{
    // The rates termios names on this system, checked against its own
    // constants so that a rate it lacks is not offered.
    static const QList<int> rates = [] {
        QList<int> r = {50,   75,   110,  134,  150,  200,   300,  600,
                        1200, 1800, 2400, 4800, 9600, 19200, 38400};
#ifdef B57600
        r << 57600;
#endif
#ifdef B115200
        r << 115200;
#endif
#ifdef B230400
        r << 230400;
#endif
#ifdef B460800
        r << 460800;
#endif
#ifdef B500000
        r << 500000;
#endif
#ifdef B576000
        r << 576000;
#endif
#ifdef B921600
        r << 921600;
#endif
#ifdef B1000000
        r << 1000000;
#endif
#ifdef B1152000
        r << 1152000;
#endif
#ifdef B1500000
        r << 1500000;
#endif
#ifdef B2000000
        r << 2000000;
#endif
#ifdef B2500000
        r << 2500000;
#endif
#ifdef B3000000
        r << 3000000;
#endif
#ifdef B3500000
        r << 3500000;
#endif
#ifdef B4000000
        r << 4000000;
#endif
        return r;
    }();
    return rates;
}

bool isStandardBaud(int baud)
{
    return standardBaudRates().contains(baud);
}

bool checkBaud(int baud, bool custom, QString *error)
{
    if (custom) {
        if (baud >= 1 && baud <= kHighestCustomBaud)
            return true;
        *error =
            QStringLiteral("baud rate %1 is not from 1 to %2").arg(baud).arg(kHighestCustomBaud);
        return false;
    }
    if (isStandardBaud(baud))
        return true;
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
