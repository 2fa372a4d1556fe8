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

// "read words area 7 at 10, 8 words", "set bit area 0 at 3", ...; a probe
// frame gets "probe before " in front, a relay frame "relay ".
QString describeFrame(const QByteArray &frame, const FrameRequest &request);

// "good", "good, exchange done", "failed, sent again (code 0)",
// "dropped (code 43)", with what came when it was not what was expected
// (expected -1: a reply of any length). result is what DataCom returned; a
// failure code, when known, replaces the 0 of a frame sent again.
QString describeResult(int result, bool finished, int received, int expected, int failureCode = 0);

// The whole trace line.
QString traceLine(const QByteArray &frame, const QByteArray &reply, const FrameRequest &request,
                  int code, bool finished, int expected);

#endif
