/*
 * Works out from its arguments alone which result codes are documented, whether a request fits the
 * fields of a frame, which address a text names and how a one-shot read is split. The functions
 * keep no state, and the address sums are done in 64 bits so that values near the int limits
 * cannot wrap before they are compared.
 */
#include "contract.h"

#include <limits>

namespace fuzz
{

namespace
{

// Controller byte address of the first element of each area.
const int kBitAreaBase[7] = {0xA0, 0x80, 0xA4, 0xB4, 0xC4, 0xE4, 0xEA};
const int kWordAreaBase[3] = {0x80, 0x00, 0x60};

qint64 areaSize(int areaType)
{
    if (areaType >= 0 && areaType <= 4)
        return 4096;
    if (areaType == 5 || areaType == 6)
        return 256;
    if (areaType == 8 || areaType == 9)
        return 256;
    return 10000;
}

} // namespace

bool isResultCode(int code)
{
    if (code == 0 || code == 1 || code == 100)
        return true;
    for (int base : {10, 40, 70, 110, 140, 170})
        if (code > base && code <= base + 12)
            return true;
    return false;
}

bool linkCanWrite(const RW_VAR &r)
{
    if (r.address < 0 || r.count < 0)
        return false;
    if (r.areaType >= 0 && r.areaType <= 6)
        return kBitAreaBase[r.areaType] + qint64(r.address) / 8 <= 0xFF;
    if (r.areaType >= 7 && r.areaType <= 9)
        return kWordAreaBase[r.areaType - 7] + 2 * qint64(r.address) <= 0xFF &&
               2 * qint64(r.count) <= 0xFF;
    return false;
}

bool linkCanRead(const RW_VAR &r)
{
    if (r.areaType >= 0 && r.areaType <= 6)
        return linkCanWrite(r) && r.count <= 0xFF;
    return linkCanWrite(r);
}

bool relayCanRead(const RW_VAR &r)
{
    return r.count >= 0 && r.count <= 0xFFFF;
}

bool relayCanWrite(const RW_VAR &r)
{
    return r.data.size() <= 0xFF - 22;
}

qint64 expectedAddress(int areaType, const QString &text)
{
    if (areaType < 0 || areaType > 4)
        return text.toInt();
    const int n = text.size();
    if (n == 0)
        return -1;
    const qint64 bit = text.right(1).toInt(nullptr, 16);
    if (n == 1)
        return bit;
    // For "12F" the word part is 12 and the bit digit 15, which gives 12 * 16 + 15 = 207.
    const qint64 address = qint64(text.left(n - 1).toInt()) * 16 + bit;
    if (address > std::numeric_limits<int>::max() || address < std::numeric_limits<int>::min())
        return -1;
    return address;
}

QVector<QPair<int, int>> onceBlocks(int areaType, qint64 address, int count, int blockSize)
{
    QVector<QPair<int, int>> blocks;
    if (count < 0 || blockSize < 1)
        return blocks;
    const qint64 units = qMin<qint64>(count, areaSize(areaType));
    qint64 start = address;
    qint64 length = units;
    qint64 step = blockSize;
    if (areaType >= 0 && areaType <= 6) {
        // The double modulo keeps the offset in 0..7 for negative addresses as well: -3 gives 5,
        // so the start is -8. With address 13, count 20 and blockSize 2, the offset is 5, the
        // start 8, the length 25 / 8 + 1 = 4 bytes and the step 16 bits, so the blocks are (8, 2)
        // and (24, 2).
        const qint64 offset = ((address % 8) + 8) % 8;
        start = address - offset;
        length = (offset + units) / 8 + 1;
        step = 8 * qint64(blockSize);
    }
    const qint64 intMin = std::numeric_limits<int>::min();
    const qint64 intMax = std::numeric_limits<int>::max();
    if (length > 0)
        blocks.reserve(int(qMin<qint64>((length + blockSize - 1) / blockSize, 1 << 16)));
    for (qint64 done = 0, at = start; done < length; done += blockSize, at += step) {
        // Addresses only rise, so the first one above the int range ends the loop, while one below
        // the range is merely skipped because later blocks may still fall inside.
        if (at > intMax)
            break;
        if (at >= intMin)
            blocks.append({int(at), int(qMin<qint64>(blockSize, length - done))});
    }
    return blocks;
}

} // namespace fuzz
