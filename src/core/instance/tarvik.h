// The driver instance: all of a serial line's state lives in one Tarvik, the
// exported PLC_driver or one made by TarvikCreate (core/instance/context.cpp). Only
// the exported entry points name PLC_driver; every function behind them
// takes the instance as a parameter. Two things stay
// outside on purpose: the flag that marks a thread running the host's
// callback is per thread (core/instance/host_callback.h), and LB, LW and RWI are
// exported data of their own (core/instance/tarvik.cpp).
#ifndef TARVIK_CORE_TARVIK_H
#define TARVIK_CORE_TARVIK_H

#include "areas/area_table.h"
#include "core/diagnostics/diag_journal.h"
#include "core/diagnostics/diag_stats.h"
#include "core/instance/kept_memory.h"
#include "image/register_image.h"
#include "lists/merged_list.h"
#include "lists/set_aside.h"
#include "lists/write_index.h"
#include "tarvik_records.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QMutex>
#include <QtCore/QPair>
#include <QtCore/QVector>

#include <atomic>

class Tarvik
{
  public:
    // Sizes of the register image areas, in elements (areas/area_table.h).
    static constexpr int kBitAreaBytes = areas::kBitAreaBytes;
    static constexpr int kSmallBitAreaBytes = areas::kSmallBitAreaBytes;
    static constexpr int kWordArea7Words = areas::kWordArea7Words;
    static constexpr int kSmallWordAreaWords = areas::kSmallWordAreaWords;

    Tarvik();
    ~Tarvik() = default;
    Tarvik(const Tarvik &) = delete;
    Tarvik &operator=(const Tarvik &) = delete;

    // The order of these members is the instance's layout; add new members
    // only after the register image.
    COM_INFO *comInfo;
    QList<RW_VAR> readList;
    QList<RW_VAR> writeList;
    QList<RW_VAR> onceList;
    QList<Protocol> sendQueue;
    QList<EXTENDVAR> extendList;
    CallBackFunc callBack;
    int callBackArg;
    QMutex listMutex;
    QMutex imageMutex;
    RW_VAR current;
    int source;
    int writeRun;
    int onceRun;
    int cyclePos;
    bool commFailed;
    quint8 bitArea0[kBitAreaBytes];
    quint8 bitArea1[kBitAreaBytes];
    quint8 bitArea2[kBitAreaBytes];
    quint8 bitArea3[kBitAreaBytes];
    quint8 bitArea4[kBitAreaBytes];
    quint8 bitArea5[kSmallBitAreaBytes];
    quint8 bitArea6[kSmallBitAreaBytes];
    quint16 wordArea7[kWordArea7Words];
    quint16 wordArea8[kSmallWordAreaWords];
    quint16 wordArea9[kSmallWordAreaWords];

    // Index of extendList: cell key to its position in the list.
    QHash<ExtendKey, int> extendIndex;

    // The request the exchange in progress was built for: its numbers copied
    // by the scheduler when it chose it, its label and address text lent by
    // the exchange's last frame as that frame leaves sendQueue
    // (frame_queue::SpareRecords::setLender). DataCom reports this copy in
    // current and purges by its station: the head of readList may be another
    // request by then, since the host may rebuild the list at any time.
    RW_VAR exchangeRequest;
    // Bumped under listMutex each time readList is replaced by a rebuild;
    // exchangeReadGeneration is its value when the exchange in progress was
    // chosen from readList (see moveOn in reply.cpp).
    quint32 readListGeneration;
    quint32 exchangeReadGeneration;
    // Local owners of one-shot reads refused whole because the queue could
    // not take all their blocks, in the order refused; each is told status 2
    // by the next ComCommunication that finds no exchange under way (see
    // core/lists/once_owners.h). Guarded by listMutex.
    QVector<QPair<int, int>> refusedOnceOwners;
    // Whether the exchange in progress was built as relay frames: its
    // acknowledgement confirms what those frames carried.
    bool exchangeRelay;
    // Where each value of the register image came from (image/quality.h).
    // Guarded by imageMutex.
    quality::Records quality;
    // The index of writeList, through which every change of the queue goes
    // (core/lists/write_queue.cpp, lists/write_index.h). Guarded by listMutex.
    lists::WriteIndex writeIndex;
    // Numbers of the read list's rebuilds, which run without listMutex on
    // any thread (core/lists/read_list.cpp): how many have begun, and which one's
    // list readList holds (guarded by listMutex). The list of the rebuild
    // that began last stays.
    std::atomic<quint64> rebuildsBegun;
    quint64 listedRebuild;
    // The link statistics per station (core/diagnostics/diag_stats.h) and the journal of
    // judged replies with the number of the exchange in progress
    // (core/diagnostics/diag_journal.h): counted and written by the
    // exchange thread, read by any thread through atomics, no lock.
    diag::LinkStats linkStats;
    diag::JournalRing journal;
    // Memory kept for reuse, the one member that outlives resetInstance
    // (core/instance/kept_memory.h).
    KeptMemory kept;
    // Entries of the read list no frame could carry, kept in their places of
    // its ring out of readList (lists/set_aside.h, core/lists/set_aside.h). Guarded by listMutex.
    set_aside::Store readAside;
    // Whether the host asked for a merged multi-station read list, and what
    // the requests of the merged list in readList cover (lists/merged_list.h,
    // core/lists/merged_reads.h).
    merged_list::State mergedReads;
    // The image's members above by reference, as core hands them to the
    // image layer (image/register_image.h); made with the instance, never
    // changed.
    RegisterImage image;
};

extern Tarvik PLC_driver;

// commFailed is set by the exchange thread and read by screen threads
// (SetRegisterData); these accessors make that a relaxed atomic access
// without changing the member's layout.
inline bool commFailedNow(const Tarvik &d)
{
    return __atomic_load_n(&d.commFailed, __ATOMIC_RELAXED);
}

inline void setCommFailed(Tarvik &d, bool failed)
{
    __atomic_store_n(&d.commFailed, failed, __ATOMIC_RELAXED);
}

// Entries of the read list: those in readList and those set aside because no
// frame could carry them; the caller holds listMutex.
inline int readListEntries(const Tarvik &d)
{
    return d.readList.size() + d.readAside.count;
}

// Appends a copy of var to readList; the caller holds listMutex.
int appendToReadList(Tarvik &d, const RW_VAR &var);

// The frame at the head of sendQueue, the one a reply answers; null when
// none is queued.
inline const Protocol *headFrame(const Tarvik &d)
{
    return d.sendQueue.isEmpty() ? nullptr : &d.sendQueue.constFirst();
}

// Records that readList has been replaced by a new list (or emptied by a
// rebuild), so that an exchange chosen from the old list does not turn the
// new one; the caller holds listMutex.
inline void readListReplaced(Tarvik &d)
{
    ++d.readListGeneration;
}

#endif
