// The work of every host entry point that acts on an instance, on the
// instance it is given. The legacy entry points hand these PLC_driver; the
// context entry points (core/instance/context.cpp, include/tarvik_context.h) the
// instance of a line. Each is defined in the file of its legacy entry point.
//
// Hidden: the library's own functions, never interposed.
//
// The work of the exchange and of the screens' image access stays
// file-local in its file. The function declared here is flattened
// (TARVIK_WORK_INLINED): the work and everything it calls in that file are
// inlined into it, which leaves the legacy entry point the file-local
// function's one remaining caller. The compiler inlines it there as it did
// before, knowing the instance is PLC_driver at a fixed place, so the legacy
// entry points cost what they cost before the context interface came.
#ifndef TARVIK_CORE_ENTRY_WORK_H
#define TARVIK_CORE_ENTRY_WORK_H

#include "tarvik_diagnostics.h"
#include "tarvik_quality.h"
#include "tarvik_records.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <stdint.h>

class Tarvik;

#define TARVIK_ENTRY_WORK __attribute__((visibility("hidden")))
#define TARVIK_WORK_INLINED __attribute__((flatten))

namespace entry
{

// Set-up (core/instance/tarvik.cpp).
TARVIK_ENTRY_WORK void setComInfo(Tarvik &d, COM_INFO *info);
TARVIK_ENTRY_WORK void registerCallback(Tarvik &d, CallBackFunc func, int arg);

// Request lists (core/instance/tarvik.cpp; core/lists/read_list.cpp,
// write_queue.cpp, once_queue.cpp).
TARVIK_ENTRY_WORK int addRead(Tarvik &d, const RW_VAR *var);
TARVIK_ENTRY_WORK int rebuildReadList(Tarvik &driver, const QList<VAR_ITEM *> *items);
TARVIK_ENTRY_WORK int addWrite(Tarvik &d, const RW_VAR *var, int mode);
TARVIK_ENTRY_WORK int addOnceRead(Tarvik &driver, RW_VAR *var, int mode);

// The exchange (core/exchange/scheduler.cpp, reply.cpp).
TARVIK_ENTRY_WORK Protocol *communicate(Tarvik &d);
TARVIK_ENTRY_WORK RW_VAR *dataCom(Tarvik &d, QByteArray *reply, int length);

// The image and its quality (core/access/host_access.cpp).
TARVIK_ENTRY_WORK int getData(Tarvik &d, int areaType, const QString &addrText, int station,
                              QByteArray *values, int count);
TARVIK_ENTRY_WORK int setData(Tarvik &d, const QString &label, int areaType,
                              const QString &addrText, int station, const QByteArray *values,
                              int count, int ownerKind, int ownerId);
TARVIK_ENTRY_WORK int rangeQuality(Tarvik &d, int areaType, const QString &addrText, int station,
                                   QByteArray *values, int count, RANGE_QUALITY *out);

// Diagnostics (core/diagnostics/diag_stats.cpp, diag_journal.cpp).
TARVIK_ENTRY_WORK int linkStats(Tarvik &d, int station, LINK_STATS *stats);
TARVIK_ENTRY_WORK void resetLinkStats(Tarvik &d);
TARVIK_ENTRY_WORK void reportReplyTime(Tarvik &d, int station, uint32_t time);
TARVIK_ENTRY_WORK int exchangeJournal(const Tarvik &d, JOURNAL_ENTRY *entries, int capacity);

// The merge switch of the multi-station read list (core/lists/merged_reads.cpp).
TARVIK_ENTRY_WORK int mergeStationReads(Tarvik &d, int merge);

} // namespace entry

#endif
