// Read requests on the link: the probe, then an 11-byte request naming the
// first byte and the number of bytes to read.
//
//   STX 'g' 'F' kind addr(2 hex) count(2 hex) EOT sum(2 hex)
//
// kind is 'B' for bytes of a bit area, 'C' for a word area; the sum is the
// low byte of the byte sum from 'g' through the EOT.
#include "core/tarvik.h"
#include "link/frame_limits.h"
#include "link/frame_queue.h"
#include "link/hex_frame.h"
#include "tarvik_internal.h"

namespace
{

constexpr int kRequestLen = 11;
constexpr int kReplyOverhead = 5; // ACK, one character, EOT, two sum characters

// Queues the probe and the request for byteCount bytes from byteAddress,
// whose reply carries charsPerCount payload characters per counted unit.
void queueRead(const RW_VAR &request, COM_INFO &info, char kind, unsigned byteAddress,
               unsigned byteCount, int charsPerCount)
{
    using namespace hex_frame;
    frame_queue::appendProbe(request);

    Protocol &p = frame_queue::append(request, kRequestLen);
    char *f = p.frame.data();
    f[0] = kStx;
    f[1] = 'g';
    f[2] = 'F';
    f[3] = kind;
    putHexByte(f + 4, byteAddress);
    putHexByte(f + 6, byteCount);
    f[8] = kEot;
    putHexByte(f + 9, byteSum(f + 1, 8));

    p.dataPos = 2;
    p.dataLen = charsPerCount * request.count;
    p.replyLen = p.dataLen + kReplyOverhead;

    frame_queue::start(info, 2);
}

} // namespace

void ReadBool(RW_VAR *var)
{
    COM_INFO *const info = PLC_driver.comInfo;
    if (!var || !info || !frame_limits::bitReadFits(*var))
        return;
    queueRead(*var, *info, 'B', unsigned(frame_limits::bitByteAddress(*var)), unsigned(var->count),
              2);
}

void ReadAnalog(RW_VAR *var)
{
    COM_INFO *const info = PLC_driver.comInfo;
    if (!var || !info || !frame_limits::wordReadFits(*var))
        return;
    queueRead(*var, *info, 'C', unsigned(frame_limits::wordByteAddress(*var)),
              2 * unsigned(var->count), 4);
}

void ReadRegister(RW_VAR *var)
{
    if (!var)
        return;
    if (frame_limits::isBitArea(var->areaType))
        ReadBool(var);
    else if (frame_limits::isWordArea(var->areaType))
        ReadAnalog(var);
}
