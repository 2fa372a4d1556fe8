// The frame builders: each takes the host's settings from the instance, has
// the link write its frames (link/read_frames.h, link/write_frames.h,
// link/relay_frames.h) straight into records queued in sendQueue
// (core/exchange/frame_queue.h), and records the exchange's frame count in the
// settings. The write frames put their values into the image as
// entersImage (image/write_through.h) says.
#include "core/exchange/frame_builders.h"

#include "core/access/image_writes.h"
#include "core/exchange/frame_queue.h"
#include "core/instance/tarvik.h"
#include "image/write_through.h"
#include "link/frame_limits.h"
#include "link/read_frames.h"
#include "link/relay_frames.h"
#include "link/write_frames.h"

namespace
{

// Queues the probe and the request for byteCount bytes from byteAddress,
// whose reply carries charsPerCount payload characters per counted unit.
void queueRead(Tarvik &d, const RW_VAR &request, COM_INFO &info, char kind, unsigned byteAddress,
               unsigned byteCount, int charsPerCount)
{
    frame_queue::appendProbe(d, request);
    Protocol &p = frame_queue::append(d, request, read_frames::kRequestLen);
    read_frames::putRequest(p.frame.data(), kind, byteAddress, byteCount);
    p.dataPos = read_frames::kReplyDataPos;
    p.dataLen = charsPerCount * request.count;
    p.replyLen = p.dataLen + read_frames::kReplyOverhead;
    frame_queue::start(info, 2);
}

// The bit write frame, when the request can be sent; true when queued.
bool queueBitWrite(Tarvik &d, const RW_VAR &request)
{
    COM_INFO *const info = d.comInfo;
    if (!info || !frame_limits::bitWriteFits(request))
        return false;
    frame_queue::appendProbe(d, request);
    Protocol &p = frame_queue::append(d, request, write_frames::kBitWriteLen);
    write_frames::putBitWrite(p.frame.data(), request);
    p.replyLen = write_frames::kAckLen;
    frame_queue::start(*info, 2);
    return true;
}

// The word write frame, when the request can be sent; true when queued.
bool queueWordWrite(Tarvik &d, const RW_VAR &request)
{
    COM_INFO *const info = d.comInfo;
    if (!info || !frame_limits::wordWriteFits(request))
        return false;
    frame_queue::appendProbe(d, request);
    Protocol &p = frame_queue::append(d, request, write_frames::wordWriteLen(request.count));
    write_frames::putWordWrite(p.frame.data(), request);
    p.replyLen = write_frames::kAckLen;
    frame_queue::start(*info, 2);
    return true;
}

} // namespace

namespace frame_builders
{

void readBits(Tarvik &d, const RW_VAR &var)
{
    COM_INFO *const info = d.comInfo;
    if (!info || !frame_limits::bitReadFits(var))
        return;
    queueRead(d, var, *info, 'B', unsigned(frame_limits::bitByteAddress(var)), unsigned(var.count),
              read_frames::kBitCharsPerCount);
}

void readWords(Tarvik &d, const RW_VAR &var)
{
    COM_INFO *const info = d.comInfo;
    if (!info || !frame_limits::wordReadFits(var))
        return;
    queueRead(d, var, *info, 'C', unsigned(frame_limits::wordByteAddress(var)),
              2 * unsigned(var.count), read_frames::kWordCharsPerCount);
}

void read(Tarvik &d, const RW_VAR &var)
{
    if (frame_limits::isBitArea(var.areaType))
        readBits(d, var);
    else if (frame_limits::isWordArea(var.areaType))
        readWords(d, var);
}

void writeBit(Tarvik &d, const RW_VAR &var)
{
    queueBitWrite(d, var);
}

void writeWords(Tarvik &d, const RW_VAR &var)
{
    queueWordWrite(d, var);
}

void write(Tarvik &d, const RW_VAR &var)
{
    bool queued = false;
    const bool bits = frame_limits::isBitArea(var.areaType);
    if (bits)
        queued = queueBitWrite(d, var);
    else if (frame_limits::isWordArea(var.areaType))
        queued = queueWordWrite(d, var);

    // A write that cannot be sent never reaches the controller, so it stays
    // out of the image.
    if (!queued || !entersImage(WriteStep::linkFrame, kForController, commFailedNow(d)))
        return;
    if (bits && var.count != 1) {
        // A bit write frame carries the one bit at address, whatever the
        // count: the image takes that bit and no other.
        RW_VAR sent = var;
        sent.count = 1;
        writeThroughNow(d, sent);
        return;
    }
    writeThroughNow(d, var);
}

void relayRead(Tarvik &d, const RW_VAR &var)
{
    COM_INFO *const info = d.comInfo;
    if (!info || !frame_limits::relayReadFits(var))
        return;

    // Written straight into the queued record's frame.
    Protocol &p = frame_queue::append(d, var, relay_frames::kReadLen);
    relay_frames::putRead(p.frame.data(), var);
    p.dataPos = 2;
    p.dataLen = relay_frames::readDataLen(var);
    p.replyLen = p.dataLen + relay_frames::kReplyOverhead;

    frame_queue::start(*info, 1);
}

void relayWrite(Tarvik &d, const RW_VAR &var)
{
    COM_INFO *const info = d.comInfo;
    // A frame longer than its length byte states could not be cut from the
    // line by any controller: no frame, and the image is not written either.
    if (!info || !frame_limits::relayWriteFits(var))
        return;

    // Written straight into the queued record's frame, as the read is.
    Protocol &p = frame_queue::append(d, var, relay_frames::writeLen(var));
    relay_frames::putWrite(p.frame.data(), var);
    p.replyLen = relay_frames::kAckLen;

    frame_queue::start(*info, 1);

    if (entersImage(WriteStep::relayFrame, kForController, commFailedNow(d)))
        writeThroughNow(d, var);
}

} // namespace frame_builders
