// "1 exchange", "2 exchanges": a count with its noun in the right number.
#ifndef TARVIK_HOST_COUNTED_H
#define TARVIK_HOST_COUNTED_H

#include <QtCore/QString>

inline QString counted(qint64 n, const char *one, const char *many)
{
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
}

#endif
