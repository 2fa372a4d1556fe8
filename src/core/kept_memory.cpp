/*
 * Frees the write index, the spare frame records and the spare read records under one hold of
 * listMutex.
 */
#include "core/kept_memory.h"

#include "core/driver_lock.h"
#include "core/frame_queue.h"
#include "core/read_list.h"
#include "core/tarvik.h"
#include "core/write_queue.h"

void releaseKeptMemory(Tarvik &d)
{
    DriverLock lists(d.listMutex);
    write_queue::releaseIndex();
    frame_queue::releaseSpares();
    read_list::releaseSpareRecords();
}
