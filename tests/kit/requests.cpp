/*
 * Builds requests and screen variables for the tests. Both ways of adding an item with an address
 * end in addText(), which stores the record and lists a pointer to it, so the list is valid only
 * as long as its ScreenItems object.
 */
#include "kit/requests.h"

#include <QtCore/QSet>

namespace kit
{

RW_VAR makeVar(int areaType, int address, int count, int station)
{
    RW_VAR v;
    v.areaType = areaType;
    v.address = address;
    v.count = count;
    v.station = station;
    return v;
}

RW_VAR requestFor(const COM_INFO &settings, int areaType, int address, int count, int kind, int id)
{
    RW_VAR v = makeVar(areaType, address, count, settings.stationNo);
    v.ownerKind = kind;
    v.ownerId = id;
    v.nodeId = settings.localNode;
    return v;
}

QString addressText(int areaType, int address)
{
    // In area 0, address 31 is word 1, bit 15, written 1F; in area 5 it is written 31.
    if (areaType >= 0 && areaType <= 4)
        return QString::number(address / 16) + QString::number(address % 16, 16).toUpper();
    return QString::number(address);
}

void ScreenItems::add(int areaType, int address, int count, int station, const QString &label)
{
    addText(areaType, addressText(areaType, address), count, station, label);
}

void ScreenItems::addText(int areaType, const QString &text, int count, int station,
                          const QString &label)
{
    VAR_ITEM item{};
    item.areaType = quint8(areaType);
    item.station = quint8(station);
    item.addrText = text;
    item.label = label;
    item.count = count;
    storage_.push_back(item);
    // A deque does not move its elements on push_back, so the pointers listed earlier stay valid;
    // a vector could move them.
    list_.append(&storage_.back());
}

void ScreenItems::addRandomWords(int n, std::mt19937 &rng, int lastAddress, bool multiStation,
                                 int count, const QString &labelPrefix)
{
    std::uniform_int_distribution<int> address(0, lastAddress);
    std::uniform_int_distribution<int> station(0, 255);
    QSet<qint64> used;
    // Only a new pair is counted, so n must not exceed the number of distinct pairs, or the loop
    // never ends.
    for (int added = 0; added < n;) {
        const int a = address(rng);
        const int s = multiStation ? station(rng) : 0;
        // The station sits above the low 32 bits and the address is never negative, so different
        // pairs cannot share a key.
        const qint64 key = qint64(s) << 32 | a;
        if (used.contains(key))
            continue;
        used.insert(key);
        addText(7, QString::number(a), count, s,
                labelPrefix.isEmpty() ? QString() : labelPrefix + QString::number(a));
        ++added;
    }
}

} // namespace kit
