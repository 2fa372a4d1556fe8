// A controller as the link protocol sees it: 256 bytes of memory (byte
// addresses 0x00 to 0xFF) and the answers it gives to whole frames.
//
//   ControllerModel plc;
//   plc.setWord(7, 10, 0x1234);                 // word 10 of area 7
//   QByteArray reply = plc.answer(frame);       // empty: no reply
//   plc.faults().set(FaultInjector::Fault::Corrupt, 0.1, 42);
//   plc.frames(ControllerModel::Frame::WordRead), plc.faults().injected(...)
//
// Frames answered (hex characters upper case, high nibble first; a request's
// check sum is the low byte of the sum over index 1 through the EOT, a
// reply's over index 2 through the EOT):
//   05                                   probe      -> 06
//   02 g F B A1A0 N1N0 04 S1S0           bit read   -> 06 '0' <N bytes from A as hex pairs> 04 S1S0
//   02 g F C A1A0 N1N0 04 S1S0           word read  -> the same (each word low byte first)
//   02 w F C A1A0 N1N0 <N hex pairs> 04 S1S0        -> 06 '0' '0' 04 S1S0, N bytes stored at A
//   02 o F B A1A0 M1M0 04 S1S0           OR mask    -> the 6-byte acknowledgement
//   02 p F B A1A0 M1M0 04 S1S0           AND mask   -> the 6-byte acknowledgement
// and, when relay frames are enabled (the default), binary relay frames:
//   0 length, 1 ownerKind, 2 rwFlag, 3 nodeId, 4 station, 5-6 areaType,
//   7-10 address, 11-12 count, 13-16 aux1, 17-20 aux2 (big-endian),
//   21.. write data, last byte = low 8 bits of the sum of all before it.
//   read  -> 06 '0' <payload> "000000" 04 S1S0, payload = count bytes from
//            bitByteAddress(area, address) as hex pairs for bit areas 0..6,
//            count words from wordByteAddress(area, address) for 7..9
//   write -> bit area: bit address+i set when data[i] == 1, else cleared,
//            for i < count; word area: count words from data, low byte
//            first; reply the 6-byte acknowledgement.
// Anything else (bad framing, bad check sum, lower-case hex, a range that
// leaves the 256 bytes, too little write data) is counted as Invalid and gets
// no reply; nothing is changed by a frame that is not answered.
//
// Areas, in the driver's units: bit n of bit area a (0..6) is in byte
// bitAreaBase[a] + n / 8 under mask 1 << (n % 8), with bitAreaBase =
// {0xA0, 0x80, 0xA4, 0xB4, 0xC4, 0xE4, 0xEA}; word w of word area a (7..9)
// is bytes wordAreaBase[a - 7] + 2w (low) and + 2w + 1 (high), with
// wordAreaBase = {0x80, 0x00, 0x60}. Areas overlap as on the controller:
// bit area 1 and word area 7 both start at 0x80.
//
// Faults: every reply goes through faults() (FaultInjector) before it is
// returned. The class is not thread-safe; use it from one thread.
#ifndef TARVIK_MODEL_CONTROLLER_MODEL_H
#define TARVIK_MODEL_CONTROLLER_MODEL_H

#include "fault_injector.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>

#include <array>

class ControllerModel
{
  public:
    enum class Frame {
        Probe,
        BitRead,
        WordRead,
        ByteWrite, // wFC, N bytes of data
        OrMask,    // oFB
        AndMask,   // pFB
        RelayRead,
        RelayWrite,
        Invalid,
    };
    static constexpr int frameKindCount = 9;
    static constexpr int memorySize = 256;

    // Stable lower-case names, as used in reports: "probe", "bit_read",
    // "word_read", "byte_write", "or_mask", "and_mask", "relay_read",
    // "relay_write", "invalid".
    static const char *name(Frame kind);
    static QList<Frame> allFrames();

    // What one frame gets: the reply bytes (empty: none) and how long a line
    // should hold them back (a Delay fault), in milliseconds.
    struct Reply {
        QByteArray bytes;
        int delayMs = 0;
    };

    // Answers one whole frame; the reply has been through the fault injector.
    Reply respond(const QByteArray &frame);
    // The same, reply bytes only: the in-process form for exchange-loop tests.
    QByteArray answer(const QByteArray &frame) { return respond(frame).bytes; }
    // What kind of frame this is, without answering or counting it.
    Frame classify(const QByteArray &frame) const;

    // Relay frames are answered only while enabled (default true).
    void setRelayEnabled(bool on) { relay = on; }
    bool relayEnabled() const { return relay; }

    FaultInjector &faults() { return injector; }
    const FaultInjector &faults() const { return injector; }

    int frames(Frame kind) const { return frameCounts[static_cast<int>(kind)]; }
    int totalFrames() const;
    // Frame counters and fault counters back to zero; memory stays.
    void resetCounters();

    // Byte access. Addresses outside 0..255 read as 0 and are not written.
    quint8 byte(int address) const;
    void setByte(int address, quint8 value);
    // count bytes from address; empty when the range leaves the memory.
    QByteArray bytes(int address, int count) const;
    // Stores values at address; false (nothing stored) when they do not fit.
    bool setBytes(int address, const QByteArray &values);
    const QByteArray &memory() const { return mem; }
    // The whole memory as 512 upper-case hex characters, address 0 first.
    QString memoryHex() const;
    // Loads 512 hex characters (either case); false leaves memory unchanged.
    bool setMemoryHex(const QString &hex);

    // Byte address of bit `bit` of bit area `area` (0..6), or of the low byte
    // of word `word` of word area `area` (7..9); -1 when the area is not of
    // that kind or the address lies outside the 256 bytes.
    static int bitByteAddress(int area, int bit);
    static int wordByteAddress(int area, int word);

    // Area access in the driver's units. Getters give 0 and setters return
    // false for an address outside the memory.
    bool bit(int area, int bit) const;
    bool setBit(int area, int bit, bool on);
    quint16 word(int area, int word) const;
    bool setWord(int area, int word, quint16 value);
    // count values (0/1 per bit, or one per word); empty when any is outside.
    QList<int> bits(int area, int start, int count) const;
    QList<int> words(int area, int start, int count) const;

  private:
    QByteArray answerLink(const QByteArray &frame, Frame kind);
    QByteArray answerRelay(const QByteArray &frame, Frame kind);
    static QByteArray dataReply(const QByteArray &payloadBytes, const QByteArray &trailer);
    static QByteArray acknowledgement();

    QByteArray mem = QByteArray(memorySize, '\0');
    std::array<int, frameKindCount> frameCounts{};
    FaultInjector injector;
    bool relay = true;
};

#endif
