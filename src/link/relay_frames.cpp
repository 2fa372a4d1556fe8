// Relay frames: the request's fields as binary numbers, big-endian, each cut
// to the low bits its place holds.
//
//   0 length   1 ownerKind   2 rwFlag   3 nodeId   4 station
//   5 areaType (2)   7 address (4)   11 count (2)   13 aux1 (4)   17 aux2 (4)
//   21 the write's value bytes (n)   21 + n sum
//
// The length byte is the whole frame's length (a write frame is built only
// when its length fits that byte), the sum the low byte of the byte sum of
// everything before it.
#include "core/tarvik.h"
#include "link/frame_limits.h"
#include "link/frame_queue.h"
#include "link/hex_frame.h"
#include "tarvik_internal.h"

#include <cstring>
#include <utility>

namespace
{

// Length byte and request fields; with the sum, the frame's overhead.
constexpr int kHeadLen = 21;
constexpr int kFrameOverhead = frame_limits::kRelayFrameOverhead;
constexpr int kReplyOverhead = 11; // ACK, one character, 6 relay characters, EOT, 2 sum characters
constexpr int kAckLen = 6;

void putBigEndian(char *out, quint32 value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i) {
        out[i] = char(value & 0xFFu);
        value >>= 8;
    }
}

// Bytes 0 to 20 of the frame of a request, for a frame of total bytes.
void putHead(char *f, const RW_VAR &r, int total)
{
    f[0] = char(total & 0xFF);
    f[1] = char(r.ownerKind & 0xFF);
    f[2] = char(r.rwFlag & 0xFF);
    f[3] = char(r.nodeId & 0xFF);
    f[4] = char(r.station & 0xFF);
    putBigEndian(f + 5, quint32(r.areaType), 2);
    putBigEndian(f + 7, quint32(r.address), 4);
    putBigEndian(f + 11, quint32(r.count), 2);
    putBigEndian(f + 13, quint32(r.aux1), 4);
    putBigEndian(f + 17, quint32(r.aux2), 4);
}

void putSum(char *f, int summed)
{
    f[summed] = char(hex_frame::byteSum(f, summed) & 0xFFu);
}

} // namespace

void Remote_ReadVar(RW_VAR *var)
{
    COM_INFO *const info = PLC_driver.comInfo;
    if (!var || !info || !frame_limits::relayReadFits(*var))
        return;

    // Built on the stack: a read frame always has the same size.
    char f[kFrameOverhead];
    putHead(f, *var, kFrameOverhead);
    putSum(f, kHeadLen);
    Protocol &p = frame_queue::append(*var, QByteArray(f, kFrameOverhead));

    // Bytes of a bit area travel as two characters, words of any other area as four.
    const int unit = frame_limits::isBitArea(var->areaType) ? 2 : 4;
    p.dataPos = 2;
    p.dataLen = unit * var->count; // count is at most 0xFFFF
    p.replyLen = p.dataLen + kReplyOverhead;

    frame_queue::start(*info, 1);
}

void Remote_WriteVar(RW_VAR *var)
{
    COM_INFO *const info = PLC_driver.comInfo;
    // A frame longer than its length byte states could not be cut from the
    // line by any controller: no frame, and the image is not written either.
    if (!var || !info || !frame_limits::relayWriteFits(*var))
        return;
    const int n = var->data.size();

    const int total = kFrameOverhead + n;
    QByteArray frame(total, Qt::Uninitialized);
    char *f = frame.data();
    putHead(f, *var, total);
    if (n > 0)
        std::memcpy(f + kHeadLen, var->data.constData(), size_t(n));
    putSum(f, kHeadLen + n);
    Protocol &p = frame_queue::append(*var, std::move(frame));
    p.replyLen = kAckLen;

    frame_queue::start(*info, 1);

    // In relay mode the image shows a written value as soon as its frame is
    // queued, whether or not the link is up.
    WriteDataToLocal(var);
}
