// One-line descriptions of frames and replies for --trace:
//   tx 05 | rx 06 | probe before read words area 7 at 10, 8 words: good
#ifndef TARVIK_HOST_FRAME_TRACE_H
#define TARVIK_HOST_FRAME_TRACE_H

#include <QtCore/QByteArray>
#include <QtCore/QString>

// The request a frame serves, as the driver's copy in the frame holds it.
struct FrameRequest {
    int rwFlag = 0;
    int area = 0;
    int address = 0;
    int count = 0;
    int station = 0;
    int ownerKind = 0;
    int ownerId = 0;
    QByteArray data;
    // false when the values of a bit write are not known (the frame does not
    // tell whether it sets or clears): it is then a "write bit".
    bool valueKnown = true;
};

// "read words area 7 at 10, 8 words", "set bit area 0 at 20 (bit 32)", ...:
// the address as targets write it, with the plain bit number beside it where
// the two differ; a probe frame gets "probe before " in front, a relay frame
// "relay ".
QString describeFrame(const QByteArray &frame, const FrameRequest &request);

// Why a reply to frame does not pass, as far as its bytes tell: "nothing
// received", "3 bytes, expected 5", "byte 0 is 15, expected 06 (ACK)",
// "byte 9 is 03, expected 04 (EOT)", "check sum (bytes 10-11) is ...,
// expected \"3E\"". Empty when the reply's form is right (the driver may
// still reject its content). expected -1: a reply of any length.
QString replyFault(const QByteArray &frame, const QByteArray &reply, int expected);

// "good", "good, exchange done", "failed, sent again (code 0): nothing
// received", "dropped: reply rejected (framing, check sum or kind wrong)
// (code 12): byte 0 is 15, expected 06 (ACK)". result is what DataCom
// returned; a failure code, when known, is given in words beside the 0 of a
// frame sent again; fault is what replyFault found.
QString describeResult(int result, bool finished, const QString &fault, int failureCode = 0);

// The whole trace line.
QString traceLine(const QByteArray &frame, const QByteArray &reply, const FrameRequest &request,
                  int code, bool finished, int expected);

#endif
