#include "pty_relay.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace e2e
{

namespace
{

// A raw pty: no echo, no line editing, so frames pass unchanged from the
// first byte, before any program has set the line up.
bool openRawPty(int *master, int *slave, QString *path, QString *error)
{
    termios raw{};
    cfmakeraw(&raw);
    cfsetispeed(&raw, B9600);
    cfsetospeed(&raw, B9600);
    char name[256] = {};
    if (::openpty(master, slave, name, &raw, nullptr) != 0) {
        *error = QStringLiteral("openpty: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    ::fcntl(*master, F_SETFD, FD_CLOEXEC);
    ::fcntl(*slave, F_SETFD, FD_CLOEXEC);
    ::fcntl(*master, F_SETFL, ::fcntl(*master, F_GETFL) | O_NONBLOCK);
    *path = QString::fromLocal8Bit(name);
    return true;
}

// Copies what is waiting on from to to; false when nothing was there.
bool carry(int from, int to, std::atomic<long long> *count)
{
    char buffer[512];
    const ssize_t got = ::read(from, buffer, sizeof buffer);
    if (got <= 0)
        return false;
    ssize_t done = 0;
    while (done < got) {
        const ssize_t put = ::write(to, buffer + done, static_cast<size_t>(got - done));
        if (put < 0) {
            if (errno == EAGAIN || errno == EINTR) {
                ::usleep(1000);
                continue;
            }
            return true;
        }
        done += put;
    }
    *count += got;
    return true;
}

} // namespace

PtyRelay::~PtyRelay()
{
    stopping = true;
    if (thread.joinable())
        thread.join();
    for (const int fd : {hostMaster, hostSlave, simMaster, simSlave}) {
        if (fd >= 0)
            ::close(fd);
    }
}

bool PtyRelay::start(QString *error)
{
    if (!openRawPty(&hostMaster, &hostSlave, &hostPath, error) ||
        !openRawPty(&simMaster, &simSlave, &simPath, error))
        return false;
    thread = std::thread([this] { run(); });
    return true;
}

void PtyRelay::run()
{
    while (!stopping) {
        pollfd fds[2] = {{hostMaster, POLLIN, 0}, {simMaster, POLLIN, 0}};
        if (::poll(fds, 2, 20) <= 0)
            continue;
        bool moved = false;
        if (fds[0].revents & POLLIN)
            moved = carry(hostMaster, simMaster, &carriedToSim) || moved;
        if (fds[1].revents & POLLIN)
            moved = carry(simMaster, hostMaster, &carriedToHost) || moved;
        // A side that reports trouble without data must not spin the loop.
        if (!moved)
            ::usleep(1000);
    }
}

} // namespace e2e
