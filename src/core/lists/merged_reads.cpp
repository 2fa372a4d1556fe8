// The merged multi-station read list on the instance: the host's switch,
// installing the coverage of a rebuilt list, and storing a merged request's
// reply into the cells its blocks cover.
#include "core/lists/merged_reads.h"

#include "areas/area_table.h"
#include "core/exchange/outcomes.h"
#include "core/instance/driver_lock.h"
#include "core/instance/entry_work.h"
#include "core/instance/tarvik.h"
#include "image/station_image.h"
#include "tarvik_merge.h"

namespace merged_list
{

bool wanted(const Tarvik &d)
{
    return d.mergedReads.wanted.load(std::memory_order_relaxed) != 0;
}

void install(Tarvik &d, Coverage &coverage)
{
    if (coverage.isEmpty() && d.mergedReads.coverage.isEmpty())
        return;
    coverage.generation = d.readListGeneration;
    DriverLock image(d.imageMutex);
    d.mergedReads.coverage.swap(coverage);
}

bool storeCovered(Tarvik &d, const QByteArray &reply, const Protocol &head, quint64 stamp)
{
    const Coverage &coverage = d.mergedReads.coverage;
    if (coverage.isEmpty() || d.source != outcomes::FromReadList ||
        d.exchangeReadGeneration != coverage.generation)
        return false;
    int n = 0;
    const Span *spans = coverage.find(head.var, &n);
    if (!spans)
        return false;
    if (head.dataPos < 0)
        return true; // a reply without payload stores nothing
    const bool bits = areas::isBitArea(head.var.areaType);
    const qint64 chars = bits ? 2 : 4;
    const qint64 first = bits ? head.var.address / 8 : head.var.address;
    const qint64 units = head.dataLen / chars;
    // Each span is stored as the reply to a request of that span alone, its
    // payload where the span's cells lie in the reply.
    Protocol part;
    part.var.station = head.var.station;
    part.var.areaType = head.var.areaType;
    for (int k = 0; k < n; ++k) {
        const qint64 lo = spans[k].first - first;
        const qint64 hi = qMin<qint64>(spans[k].end - first, units);
        if (lo < 0 || hi <= lo)
            continue;
        part.var.address = int(bits ? 8 * qint64(spans[k].first) : spans[k].first);
        part.dataPos = int(head.dataPos + chars * lo);
        part.dataLen = int(chars * (hi - lo));
        station_image::store(d.image, reply, part, stamp);
    }
    return true;
}

} // namespace merged_list

namespace entry
{

int mergeStationReads(Tarvik &d, int merge)
{
    std::atomic<int> &wanted = d.mergedReads.wanted;
    if (merge == 0 || merge == 1)
        return wanted.exchange(merge, std::memory_order_relaxed);
    return wanted.load(std::memory_order_relaxed);
}

} // namespace entry

extern "C" int MergeStationReads(int merge)
{
    return entry::mergeStationReads(PLC_driver, merge);
}
