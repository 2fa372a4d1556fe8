// A raw pseudo-terminal pair and a minimal controller stand-in on its master
// side that answers each request with a fixed reply: the floor of what any
// host can reach over a pty.
#ifndef TARVIK_BENCH_SUPPORT_PTY_PAIR_H
#define TARVIK_BENCH_SUPPORT_PTY_PAIR_H

#include <QtCore/QByteArray>

#include <thread>

namespace bench
{

// Reads exactly n bytes (blocking); false on end of file or error.
bool readFully(int fd, char *buffer, int n);
// Writes all n bytes; false on error.
bool writeFully(int fd, const char *bytes, int n);

class PtyPair
{
  public:
    // Opens the pair with both sides raw (no echo, no line editing, 8 bits).
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair &) = delete;
    PtyPair &operator=(const PtyPair &) = delete;

    bool isOpen() const { return master_ >= 0 && slave_ >= 0; }
    int hostSide() const { return slave_; }

    // Answers on the master side until the host side closes: a probe byte
    // (ENQ) by probeReply, any other request of requestLen bytes by reply.
    void serve(int requestLen, const QByteArray &probeReply, const QByteArray &reply);

    // Closes the host side, which ends serve(), and waits for it.
    void close();

  private:
    int master_ = -1;
    int slave_ = -1;
    std::thread server_;
};

} // namespace bench

#endif
