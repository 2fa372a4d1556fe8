// The one-shot read queue's changes (once_queue.h).
#include "lists/once_queue.h"

#include "areas/area_table.h"
#include "lists/blocks.h"
#include "lists/queue_limits.h"

#include <algorithm>

namespace once_queue
{

void cut(RW_VAR &read, int address, qint64 blockSize, Blocks &blocks)
{
    read.aux1 = 0;
    read.aux2 = 0;
    const int areaType = read.areaType;
    const bool known = areas::isArea(areaType);
    const lists::BlockRange range =
        lists::blockRange(areaType, known ? address : read.address, read.count, blockSize);
    lists::forEachBlock(range.start, range.length, blockSize, range.step,
                        [&blocks](int blockAddress, int count) {
                            blocks.append({blockAddress, count});
                        });
    if (!blocks.isEmpty()) {
        read.address = blocks.last().address;
        read.count = blocks.last().count;
    }
}

bool addAll(QList<RW_VAR> &queue, const RW_VAR &read, const Blocks &blocks)
{
    QVarLengthArray<bool, 64> waiting(blocks.size());
    lists::markWaiting(queue, read, blocks.constData(), blocks.size(), waiting.data());
    const int fresh = int(std::count(waiting.cbegin(), waiting.cend(), false));
    if (fresh > qMax(0, lists::kQueueLimit - queue.size()))
        return false;
    RW_VAR block = read;
    for (int j = 0; j < blocks.size(); ++j) {
        if (waiting.at(j))
            continue;
        block.address = blocks.at(j).address;
        block.count = blocks.at(j).count;
        queue.append(block);
    }
    return true;
}

} // namespace once_queue
