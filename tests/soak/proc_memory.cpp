/*
 * Picks the current and the peak resident size out of the kernel's status text; a value stays -1
 * when the file cannot be opened or lacks its line.
 */
#include "proc_memory.h"

#include <QtCore/QFile>
#include <QtCore/QList>

ProcMemory procMemory(int pid)
{
    ProcMemory m;
    QFile status(pid > 0 ? QStringLiteral("/proc/%1/status").arg(pid)
                         : QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return m;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // simplified() turns tabs and padding into single spaces, so the number is field 1.
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 2)
            continue;
        if (fields.at(0) == "VmRSS:")
            m.rssKb = fields.at(1).toLong();
        else if (fields.at(0) == "VmHWM:")
            m.hwmKb = fields.at(1).toLong();
    }
    return m;
}
