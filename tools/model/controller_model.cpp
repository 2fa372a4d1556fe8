#include "controller_model.h"

#include "link_text.h"

namespace
{

// Start byte of bit areas 0 to 6. An area is bounded only by the end of memory, so it runs into
// the next one: bit 32 of area 0 is in byte 0xA0 + 4 = 0xA4, where it is also bit 0 of area 2.
constexpr int bitAreaBase[] = {0xA0, 0x80, 0xA4, 0xB4, 0xC4, 0xE4, 0xEA};
constexpr int wordAreaBase[] = {0x80, 0x00, 0x60};
constexpr int relayHeaderSize = 21;
// STX, command, 'F', type, two address digits, two count or mask digits, EOT and two check-sum
// digits make 11; write data adds two characters per byte.
constexpr int linkRequestSize = 11;

using Frame = ControllerModel::Frame;

// One frame taken apart. `address` is a byte address for link frames and the
// driver-unit address for relay frames.
struct Parsed {
    Frame kind = Frame::Invalid;
    int area = -1;
    qint64 address = 0;
    int count = 0;
    int mask = 0;
    QByteArray data; // link write: decoded bytes; relay write: raw bytes
};

quint32 bigEndian(const QByteArray &frame, int at, int size)
{
    quint32 value = 0;
    for (int i = 0; i < size; ++i)
        value = (value << 8) | static_cast<unsigned char>(frame.at(at + i));
    return value;
}

// The 64-bit sum cannot overflow for the int-sized arguments used here. An empty range is accepted
// even at address 256.
bool fits(qint64 address, qint64 count)
{
    return address >= 0 && count >= 0 && address + count <= ControllerModel::memorySize;
}

Parsed parseLink(const QByteArray &frame)
{
    Parsed p;
    const int size = frame.size();
    if (size < linkRequestSize || frame.at(size - 3) != linktext::EOT)
        return p;
    // The sum covers index 1 through the EOT, leaving out the STX. Check digits that are not
    // upper-case hex give -1, which equals no sum, so they fail here too.
    const int sum = linktext::byteSum(frame, 1, size - 2);
    if (linktext::hexByteAt(frame, size - 2) != sum)
        return p;
    if (frame.at(2) != 'F')
        return p;
    const int a = linktext::hexByteAt(frame, 4);
    const int n = linktext::hexByteAt(frame, 6);
    if (a < 0 || n < 0)
        return p;
    const char command = frame.at(1);
    const char type = frame.at(3);
    p.address = a;
    if (command == 'g' && (type == 'B' || type == 'C')) {
        if (size != linkRequestSize || !fits(a, n))
            return p;
        p.count = n;
        p.kind = type == 'B' ? Frame::BitRead : Frame::WordRead;
    } else if (command == 'w' && type == 'C') {
        // With n = 2 the frame has 15 characters: data at 8 to 11 and the EOT at 12.
        if (size != linkRequestSize + 2 * n || !fits(a, n))
            return p;
        for (int i = 0; i < n; ++i) {
            const int value = linktext::hexByteAt(frame, 8 + 2 * i);
            if (value < 0)
                return p;
            p.data.append(static_cast<char>(value));
        }
        p.count = n;
        p.kind = Frame::ByteWrite;
    } else if ((command == 'o' || command == 'p') && type == 'B') {
        if (size != linkRequestSize)
            return p;
        // No range check is needed: two hex digits cannot name an address above 255.
        p.mask = n;
        p.kind = command == 'o' ? Frame::OrMask : Frame::AndMask;
    }
    return p;
}

Parsed parseRelay(const QByteArray &frame)
{
    Parsed p;
    const int size = frame.size();
    if (!linktext::isRelayFrame(frame))
        return p;
    if (static_cast<unsigned char>(frame.at(size - 1)) != linktext::byteSum(frame, 0, size - 1))
        return p;
    const int rwFlag = static_cast<unsigned char>(frame.at(2));
    const int area = static_cast<int>(bigEndian(frame, 5, 2));
    const quint32 address = bigEndian(frame, 7, 4);
    const int count = static_cast<int>(bigEndian(frame, 11, 2));
    if (area > 9 || address > 0xFFFF)
        return p;
    p.area = area;
    p.address = address;
    p.count = count;
    const bool bitArea = area <= 6;
    if (rwFlag == 0) {
        if (size != relayHeaderSize + 1)
            return p;
        const int start = bitArea
                              ? ControllerModel::bitByteAddress(area, static_cast<int>(address))
                              : ControllerModel::wordByteAddress(area, static_cast<int>(address));
        if (start < 0 || !fits(start, bitArea ? count : 2 * qint64(count)))
            return p;
        p.kind = Frame::RelayRead;
    } else if (rwFlag == 1) {
        p.data = frame.mid(relayHeaderSize, size - relayHeaderSize - 1);
        if (bitArea) {
            if (p.data.size() < count)
                return p;
            if (count > 0 &&
                ControllerModel::bitByteAddress(area, static_cast<int>(address) + count - 1) < 0)
                return p;
        } else {
            if (p.data.size() < 2 * count)
                return p;
            const int start = ControllerModel::wordByteAddress(area, static_cast<int>(address));
            if (start < 0 || !fits(start, 2 * qint64(count)))
                return p;
        }
        p.kind = Frame::RelayWrite;
    }
    return p;
}

Parsed parse(const QByteArray &frame, bool relay)
{
    // The first byte decides the family. Relay frames of 22 to 255 bytes begin with their length,
    // so they cannot be taken for the probe or for STX.
    if (frame.size() == 1 && frame.at(0) == linktext::ENQ) {
        Parsed p;
        p.kind = Frame::Probe;
        return p;
    }
    if (!frame.isEmpty() && frame.at(0) == linktext::STX)
        return parseLink(frame);
    if (relay)
        return parseRelay(frame);
    return Parsed();
}

} // namespace

const char *ControllerModel::name(Frame kind)
{
    switch (kind) {
    case Frame::Probe:
        return "probe";
    case Frame::BitRead:
        return "bit_read";
    case Frame::WordRead:
        return "word_read";
    case Frame::ByteWrite:
        return "byte_write";
    case Frame::OrMask:
        return "or_mask";
    case Frame::AndMask:
        return "and_mask";
    case Frame::RelayRead:
        return "relay_read";
    case Frame::RelayWrite:
        return "relay_write";
    case Frame::Invalid:
        return "invalid";
    }
    return "unknown";
}

QList<ControllerModel::Frame> ControllerModel::allFrames()
{
    return {Frame::Probe,   Frame::BitRead,   Frame::WordRead,   Frame::ByteWrite, Frame::OrMask,
            Frame::AndMask, Frame::RelayRead, Frame::RelayWrite, Frame::Invalid};
}

ControllerModel::Frame ControllerModel::classify(const QByteArray &frame) const
{
    return parse(frame, relay).kind;
}

ControllerModel::Reply ControllerModel::respond(const QByteArray &frame)
{
    const Parsed p = parse(frame, relay);
    // Invalid frames are counted as well. The enum value is the array index, so a new kind also
    // needs a larger frameKindCount.
    ++frameCounts[static_cast<int>(p.kind)];

    QByteArray reply;
    switch (p.kind) {
    case Frame::Probe:
        reply.append(linktext::ACK);
        break;
    case Frame::BitRead:
    case Frame::WordRead:
        reply = dataReply(bytes(static_cast<int>(p.address), p.count), QByteArray());
        break;
    case Frame::ByteWrite:
        setBytes(static_cast<int>(p.address), p.data);
        reply = acknowledgement();
        break;
    case Frame::OrMask:
        setByte(static_cast<int>(p.address), byte(static_cast<int>(p.address)) | p.mask);
        reply = acknowledgement();
        break;
    case Frame::AndMask:
        setByte(static_cast<int>(p.address), byte(static_cast<int>(p.address)) & p.mask);
        reply = acknowledgement();
        break;
    case Frame::RelayRead: {
        const int address = static_cast<int>(p.address);
        const bool bitArea = p.area <= 6;
        // parse() has already accepted this same start and count, so start is not -1 here.
        const int start =
            bitArea ? bitByteAddress(p.area, address) : wordByteAddress(p.area, address);
        reply = dataReply(bytes(start, bitArea ? p.count : 2 * p.count), "000000");
        break;
    }
    case Frame::RelayWrite: {
        const int address = static_cast<int>(p.address);
        for (int i = 0; i < p.count; ++i) {
            if (p.area <= 6) {
                // Only the data value 1 sets the bit; 0 and every other value clear it.
                setBit(p.area, address + i, p.data.at(i) == 1);
            } else {
                // The casts to unsigned char stop a low byte of 0x80 or more from being
                // sign-extended over the high half; 0x34, 0x12 gives 0x1234.
                const quint16 value =
                    static_cast<quint16>(static_cast<unsigned char>(p.data.at(2 * i)) |
                                         (static_cast<unsigned char>(p.data.at(2 * i + 1)) << 8));
                setWord(p.area, address + i, value);
            }
        }
        reply = acknowledgement();
        break;
    }
    case Frame::Invalid:
        break;
    }

    Reply result;
    // apply() edits the reply in place, so the bytes are taken afterwards. Memory has already
    // changed by now: a write whose reply is dropped or damaged still took effect.
    result.delayMs = injector.apply(reply);
    result.bytes = reply;
    return result;
}

QByteArray ControllerModel::dataReply(const QByteArray &payloadBytes, const QByteArray &trailer)
{
    QByteArray body;
    body.reserve(2 * payloadBytes.size() + trailer.size());
    for (const char b : payloadBytes)
        linktext::appendHexByte(body, static_cast<unsigned char>(b));
    body.append(trailer);
    return linktext::framedReply(body);
}

QByteArray ControllerModel::acknowledgement()
{
    return linktext::framedReply(QByteArray(1, '0'));
}

int ControllerModel::totalFrames() const
{
    int total = 0;
    for (const int count : frameCounts)
        total += count;
    return total;
}

void ControllerModel::resetCounters()
{
    frameCounts.fill(0);
    // Fault rates, random streams and queued forced faults stay as they are.
    injector.resetCounts();
}

quint8 ControllerModel::byte(int address) const
{
    if (address < 0 || address >= memorySize)
        return 0;
    return static_cast<quint8>(mem.at(address));
}

void ControllerModel::setByte(int address, quint8 value)
{
    if (address >= 0 && address < memorySize)
        mem[address] = static_cast<char>(value);
}

QByteArray ControllerModel::bytes(int address, int count) const
{
    if (!fits(address, count))
        return QByteArray();
    return mem.mid(address, count);
}

bool ControllerModel::setBytes(int address, const QByteArray &values)
{
    if (!fits(address, values.size()))
        return false;
    for (int i = 0; i < values.size(); ++i)
        mem[address + i] = values.at(i);
    return true;
}

QString ControllerModel::memoryHex() const
{
    return QString::fromLatin1(mem.toHex().toUpper());
}

bool ControllerModel::setMemoryHex(const QString &hex)
{
    if (hex.size() != 2 * memorySize)
        return false;
    for (const QChar c : hex) {
        if (!c.isDigit() && !QStringLiteral("abcdefABCDEF").contains(c))
            return false;
    }
    mem = QByteArray::fromHex(hex.toLatin1());
    return mem.size() == memorySize;
}

int ControllerModel::bitByteAddress(int area, int bit)
{
    if (area < 0 || area > 6 || bit < 0 || bit >= 8 * memorySize)
        return -1;
    const int address = bitAreaBase[area] + bit / 8;
    return address < memorySize ? address : -1;
}

int ControllerModel::wordByteAddress(int area, int word)
{
    if (area < 7 || area > 9 || word < 0 || word >= memorySize)
        return -1;
    const int address = wordAreaBase[area - 7] + 2 * word;
    // Both bytes of the word must lie inside: in area 7, word 63 uses 254 and 255, while word 64
    // gives -1.
    return address + 1 < memorySize ? address : -1;
}

bool ControllerModel::bit(int area, int bit) const
{
    const int address = bitByteAddress(area, bit);
    return address >= 0 && (byte(address) & (1 << (bit % 8))) != 0;
}

bool ControllerModel::setBit(int area, int bit, bool on)
{
    const int address = bitByteAddress(area, bit);
    if (address < 0)
        return false;
    const quint8 mask = static_cast<quint8>(1 << (bit % 8));
    // Rewrites one bit and keeps the other seven of its byte. Bit 11 of area 1 is in byte 0x81
    // under mask 0x08.
    setByte(address, on ? (byte(address) | mask) : (byte(address) & ~mask));
    return true;
}

quint16 ControllerModel::word(int area, int word) const
{
    const int address = wordByteAddress(area, word);
    if (address < 0)
        return 0;
    return static_cast<quint16>(byte(address) | (byte(address + 1) << 8));
}

bool ControllerModel::setWord(int area, int word, quint16 value)
{
    const int address = wordByteAddress(area, word);
    if (address < 0)
        return false;
    setByte(address, static_cast<quint8>(value & 0xFF));
    setByte(address + 1, static_cast<quint8>(value >> 8));
    return true;
}

QList<int> ControllerModel::bits(int area, int start, int count) const
{
    QList<int> values;
    // The tests run in this order so that count and start are bounded before they are added.
    // Addresses rise with the bit number, so when the first and last bit are inside, those between
    // are too.
    if (count <= 0 || count > 8 * memorySize || bitByteAddress(area, start) < 0 ||
        bitByteAddress(area, start + count - 1) < 0)
        return values;
    for (int i = 0; i < count; ++i)
        values.append(bit(area, start + i) ? 1 : 0);
    return values;
}

QList<int> ControllerModel::words(int area, int start, int count) const
{
    QList<int> values;
    if (count <= 0 || count > memorySize || wordByteAddress(area, start) < 0 ||
        wordByteAddress(area, start + count - 1) < 0)
        return values;
    for (int i = 0; i < count; ++i)
        values.append(word(area, start + i));
    return values;
}
