/*
 * Draws random station and address pairs, skipping repeats, and keeps the items in a deque beside
 * a list of pointers to them.
 */
#include "support/screen_items.h"

#include <QtCore/QSet>

#include <random>

namespace bench
{

ScreenItems::ScreenItems(int n, bool multiStation)
{
    std::mt19937 rng(4242u + unsigned(n));
    std::uniform_int_distribution<int> address(0, 10 * n - 1);
    std::uniform_int_distribution<int> station(0, 255);
    QSet<qint64> used;
    while (storage_.size() < size_t(n)) {
        const int a = address(rng);
        const int s = multiStation ? station(rng) : 0;
        // Station 2 with address 5 gives 2 * 2^32 + 5, so distinct pairs get distinct keys.
        const qint64 key = qint64(s) << 32 | a;
        if (used.contains(key))
            continue;
        used.insert(key);
        VAR_ITEM item{};
        item.areaType = 7;
        item.station = quint8(s);
        item.addrText = QString::number(a);
        item.label = QStringLiteral("w%1").arg(a);
        item.count = 1;
        storage_.push_back(item);
        // Appending to a deque moves no element, so earlier pointers stay valid.
        items_.append(&storage_.back());
    }
}

} // namespace bench
