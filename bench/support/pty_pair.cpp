/*
 * Opens a raw pseudo-terminal and answers requests on its master side from a thread, while the
 * caller talks through the slave descriptor. The thread works on copies of the master descriptor
 * and both replies, so it touches no member. Closing the slave makes its blocked read fail, which
 * ends the loop and lets close() join it.
 */
#include "support/pty_pair.h"

#include <cerrno>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace bench
{

namespace
{

constexpr char kEnq = 0x05;

bool makeRaw(int fd)
{
    termios t{};
    if (tcgetattr(fd, &t) != 0)
        return false;
    cfmakeraw(&t);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    return tcsetattr(fd, TCSANOW, &t) == 0;
}

} // namespace

bool readFully(int fd, char *buffer, int n)
{
    // A read may return fewer bytes than asked: with n = 10 and 4 received, the next asks for 6 at
    // offset 4.
    int done = 0;
    while (done < n) {
        const ssize_t got = ::read(fd, buffer + done, size_t(n - done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += int(got);
    }
    return true;
}

bool writeFully(int fd, const char *bytes, int n)
{
    int done = 0;
    while (done < n) {
        const ssize_t put = ::write(fd, bytes + done, size_t(n - done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        done += int(put);
    }
    return true;
}

PtyPair::PtyPair()
{
    if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) {
        master_ = slave_ = -1;
        return;
    }
    if (!makeRaw(slave_) || !makeRaw(master_)) {
        ::close(master_);
        ::close(slave_);
        master_ = slave_ = -1;
    }
}

PtyPair::~PtyPair()
{
    // Joins the thread first, so the master is not closed while it is still reading.
    close();
    if (master_ >= 0)
        ::close(master_);
}

void PtyPair::serve(int requestLen, const QByteArray &probeReply, const QByteArray &reply)
{
    const int master = master_;
    server_ = std::thread([master, requestLen, probeReply, reply]() {
        QByteArray request(requestLen, '\0');
        char *r = request.data();
        for (;;) {
            if (!readFully(master, r, 1))
                return;
            const QByteArray &answer = r[0] == kEnq ? probeReply : reply;
            // A probe is a single byte; waiting for requestLen bytes after it would leave both
            // sides blocked.
            if (r[0] != kEnq && requestLen > 1 && !readFully(master, r + 1, requestLen - 1))
                return;
            if (!writeFully(master, answer.constData(), answer.size()))
                return;
        }
    });
}

void PtyPair::close()
{
    if (slave_ >= 0) {
        ::close(slave_);
        slave_ = -1;
    }
    if (server_.joinable())
        server_.join();
}

} // namespace bench
