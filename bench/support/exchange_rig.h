// Whole exchanges through the driver's exchange loop, answered from prepared
// replies: ComCommunication and DataCom for every frame of the exchange, as
// the host's exchange thread calls them, with no line in between.
#ifndef TARVIK_BENCH_SUPPORT_EXCHANGE_RIG_H
#define TARVIK_BENCH_SUPPORT_EXCHANGE_RIG_H

#include "support/replies.h"
#include "tarvik_context.h"
#include "tarvik_records.h"

#include <QtCore/QList>

#include <vector>

namespace bench
{

enum class ExchangeKind {
    LinkWordRead,   // probe, then a 32-word read of area 7 from the cyclic read list
    ScreenWordRead, // the same, the read list built by ReCreatReadVarList from eight
                    // labelled 32-word screen items: every exchange serves another entry
    LinkBitWrite,   // probe, then a one-bit write of area 0 from the write queue
    RelayWordRead   // one relay frame reading 32 words of area 7
};

// Name used on command lines and in results: "link-read", "screen-read",
// "bit-write", "relay-read".
const char *kindName(ExchangeKind kind);
bool kindFromName(const char *name, ExchangeKind *kind);

class ExchangeRig
{
  public:
    // Exchanges run in batches of this many; a write batch needs its writes
    // queued first (prepareBatch), which is not part of an exchange.
    static constexpr int kBatch = 5;

    // Through which entry points the exchanges run: those of tarvik.h on
    // PLC_driver, or those of tarvik_context.h on an instance of the rig's
    // own (TarvikCreate).
    enum class Interface { Legacy, Context };

    // Resets the driver and registers the rig's settings for kind.
    explicit ExchangeRig(ExchangeKind kind, Interface through = Interface::Legacy);
    ~ExchangeRig();
    ExchangeRig(const ExchangeRig &) = delete;
    ExchangeRig &operator=(const ExchangeRig &) = delete;

    // Queues what the next kBatch exchanges need: nothing for reads (the
    // cyclic read list turns by itself), kBatch one-bit writes for writes,
    // after the scheduler's pause that follows five write exchanges.
    void prepareBatch();

    // Runs one whole exchange; true when it finished with a good result.
    // runOne through the interface of tarvik.h, runOneOnLine through that of
    // tarvik_context.h, on the rig's instance (Interface::Context only).
    bool runOne();
    bool runOneOnLine();

    // Frames and bytes on the wire (sent and received) of the last exchange.
    int lastFrames() const { return lastFrames_; }
    int lastWireBytes() const { return lastWireBytes_; }

  private:
    ExchangeKind kind_;
    TarvikContext *line_ = nullptr; // the rig's instance, in the context interface
    COM_INFO info_;
    ReplyBook replies_;
    RW_VAR write_;
    std::vector<VAR_ITEM> screen_; // the screen items of ScreenWordRead
    QList<VAR_ITEM *> screenList_;
    int lastFrames_ = 0;
    int lastWireBytes_ = 0;
};

// One turn of the exchange loop: the frame ComCommunication returns, answered
// from replies through DataCom. Returns the result code, or -1 when there was
// nothing to send.
int exchangeStep(ReplyBook &replies);

// Time of n bytes on a serial line at baud, 10 bits a byte (8N1), in ns.
double wireNanoseconds(int bytes, int baud);

} // namespace bench

#endif
