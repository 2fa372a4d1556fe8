/*
 * Turns a hex dump of the controller's memory into bytes and cuts a range of bits or words out of
 * them. memoryFromHex supplies the 256-byte array that valuesIn requires; both answer bad input
 * with an empty array.
 */
#include "controller_memory.h"

namespace
{

constexpr int kMemory = 256;
const int kBitBase[7] = {0xA0, 0x80, 0xA4, 0xB4, 0xC4, 0xE4, 0xEA};
const int kWordBase[3] = {0x80, 0x00, 0x60};

} // namespace

QByteArray memoryFromHex(const QString &hex)
{
    if (hex.size() != 2 * kMemory)
        return QByteArray();
    // fromHex skips characters that are not hex digits, so 512 characters can still give too few
    // bytes.
    const QByteArray bytes = QByteArray::fromHex(hex.toLatin1());
    return bytes.size() == kMemory ? bytes : QByteArray();
}

QByteArray valuesIn(const QByteArray &memory, int area, int address, int count)
{
    QByteArray out;
    if (memory.size() != kMemory || address < 0 || count < 0)
        return out;
    for (int i = 0; i < count; ++i) {
        if (area >= 0 && area <= 6) {
            const int bit = address + i;
            // Area 3, bit 10: byte 0xB4 + 1, bit 2.
            const int at = kBitBase[area] + bit / 8;
            if (at >= kMemory)
                return QByteArray();
            out.append(char((quint8(memory.at(at)) >> (bit % 8)) & 1));
        } else if (area >= 7 && area <= 9) {
            const int at = kWordBase[area - 7] + 2 * (address + i);
            if (at + 1 >= kMemory)
                return QByteArray();
            out.append(memory.at(at));
            out.append(memory.at(at + 1));
        } else {
            return QByteArray();
        }
    }
    return out;
}
