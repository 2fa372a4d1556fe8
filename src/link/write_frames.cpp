// Write requests on the link: the probe, then the write request proper.
//
//   bit:  STX 'o'|'p' 'F' 'B' addr(2 hex) mask(2 hex) EOT sum(2 hex)
//   word: STX 'w' 'F' 'C' addr(2 hex) bytes(2 hex) {low, high}(4 hex) x count EOT sum(2 hex)
//
// 'o' sets the bits of the mask, 'p' clears the bits missing from it. Both
// requests are answered by a 6-byte acknowledgement.
#include "core/tarvik.h"
#include "link/frame_limits.h"
#include "link/frame_queue.h"
#include "link/hex_frame.h"
#include "tarvik_internal.h"

namespace
{

constexpr int kAckLen = 6;
constexpr int kBitWriteLen = 11;
constexpr int kWordWriteOverhead = 11; // STX, command, 'F', 'C', 4 field characters, EOT, sum

// Byte i of the request's values, 0 where the values end.
unsigned valueByte(const QByteArray &data, int i)
{
    return i < data.size() ? static_cast<unsigned char>(data.at(i)) : 0u;
}

// The bit write frame, when the request can be sent; true when queued.
bool queueBitWrite(const RW_VAR &request)
{
    using namespace hex_frame;
    COM_INFO *const info = PLC_driver.comInfo;
    if (!info || !frame_limits::bitWriteFits(request))
        return false;

    // Exactly 1 sets the bit; anything else, an empty value included, clears it.
    const bool set = !request.data.isEmpty() && request.data.at(0) == 1;
    const unsigned bit = 1u << (request.address % 8);
    const unsigned mask = set ? bit : ~bit & 0xFFu;

    frame_queue::appendProbe(request);
    Protocol &p = frame_queue::append(request, kBitWriteLen);
    char *f = p.frame.data();
    f[0] = kStx;
    f[1] = set ? 'o' : 'p';
    f[2] = 'F';
    f[3] = 'B';
    putHexByte(f + 4, unsigned(frame_limits::bitByteAddress(request)));
    putHexByte(f + 6, mask);
    f[8] = kEot;
    putHexByte(f + 9, byteSum(f + 1, 8));
    p.replyLen = kAckLen;

    frame_queue::start(*info, 2);
    return true;
}

// The word write frame, when the request can be sent; true when queued.
bool queueWordWrite(const RW_VAR &request)
{
    using namespace hex_frame;
    COM_INFO *const info = PLC_driver.comInfo;
    if (!info || !frame_limits::wordWriteFits(request))
        return false;

    const int count = request.count; // at most 127: 2 x count fits one byte
    const int eot = 4 * count + 8;
    frame_queue::appendProbe(request);
    Protocol &p = frame_queue::append(request, 4 * count + kWordWriteOverhead);
    char *f = p.frame.data();
    f[0] = kStx;
    f[1] = 'w';
    f[2] = 'F';
    f[3] = 'C';
    putHexByte(f + 4, unsigned(frame_limits::wordByteAddress(request)));
    putHexByte(f + 6, 2u * unsigned(count));
    for (int i = 0; i < 2 * count; ++i)
        putHexByte(f + 8 + 2 * i, valueByte(request.data, i));
    f[eot] = kEot;
    putHexByte(f + eot + 1, byteSum(f + 1, eot));
    p.replyLen = kAckLen;

    frame_queue::start(*info, 2);
    return true;
}

} // namespace

void WriteBool(RW_VAR *var)
{
    if (var)
        queueBitWrite(*var);
}

void WriteAnalog(RW_VAR *var)
{
    if (var)
        queueWordWrite(*var);
}

void WriteRegister(RW_VAR *var)
{
    if (!var)
        return;
    bool queued = false;
    if (frame_limits::isBitArea(var->areaType))
        queued = queueBitWrite(*var);
    else if (frame_limits::isWordArea(var->areaType))
        queued = queueWordWrite(*var);

    // The image shows the new values as soon as they are on their way. While
    // the link is down the write paths have already stored them, and a write
    // that cannot be sent never reaches the controller, so it stays out too.
    if (queued && !commFailedNow())
        WriteDataToLocal(var);
}
