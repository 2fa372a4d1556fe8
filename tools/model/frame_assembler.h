// Cuts the byte stream a controller receives into whole frames:
//   - the probe is the single byte 0x05;
//   - a link request starts with STX 0x02 and ends two bytes after the first
//     EOT 0x04 (hex text never contains 0x04);
//   - with relay frames enabled, any other first byte of 22 or more starts a
//     relay frame of that many bytes.
// Bytes that start none of these are discarded and counted. A frame left
// unfinished when the line falls quiet is dropped by expire(), so the stream
// resynchronises after garbage or a lost byte.
#ifndef TARVIK_MODEL_FRAME_ASSEMBLER_H
#define TARVIK_MODEL_FRAME_ASSEMBLER_H

#include <QtCore/QByteArray>
#include <QtCore/QList>

class FrameAssembler
{
  public:
    explicit FrameAssembler(bool relayFrames = false) : relay(relayFrames) {}

    // Takes the bytes that came in and returns the frames they completed.
    QList<QByteArray> feed(const QByteArray &bytes);

    // Drops an unfinished frame (the inter-byte timeout passed); returns the
    // number of bytes dropped.
    int expire();

    bool hasPartialFrame() const { return !partial.isEmpty(); }
    // Bytes discarded so far: garbage between frames, dropped partial frames
    // and link requests that grew beyond the longest one possible.
    int discardedBytes() const { return discarded; }

  private:
    bool relay;
    QByteArray partial;
    int expected = 0; // relay frame length, 0 for a link request
    int discarded = 0;
};

#endif
