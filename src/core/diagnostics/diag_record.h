// Copying a diagnostics record into a host record of the host's own size.
//
// The host's record starts with its size in bytes. The driver copies the
// prefix that both records hold and writes the size it copied into the
// host's size field, so a shorter (older) host record gets only the fields
// it knows and a longer one learns where the driver's record ended.
#ifndef TARVIK_CORE_DIAG_RECORD_H
#define TARVIK_CORE_DIAG_RECORD_H

#include <QtCore/QtGlobal>

#include <cstring>

namespace diag
{

constexpr quint32 kSizeFieldBytes = sizeof(quint32);

// Bytes the driver fills for a host record of hostSize bytes: the whole
// 32-bit words both records hold, or 0 when the host's record cannot even
// hold its size field.
inline quint32 filledSize(quint32 hostSize, quint32 driverSize)
{
    const quint32 common = hostSize < driverSize ? hostSize : driverSize;
    return common < kSizeFieldBytes ? 0 : common & ~quint32(3);
}

// Copies the first `filled` bytes of record into host and stores `filled`
// as the host's size field. host need not be aligned.
template <typename Record> void copyPrefix(const Record &record, void *host, quint32 filled)
{
    std::memcpy(host, &record, filled);
    std::memcpy(host, &filled, kSizeFieldBytes);
}

// The size field the host wrote at the start of its record.
inline quint32 hostSize(const void *host)
{
    quint32 size;
    std::memcpy(&size, host, kSizeFieldBytes);
    return size;
}

} // namespace diag

#endif
