// The host's serial line over a pseudo-terminal, against a scripted
// controller on the other side: a reply ends after its expected length and
// the quiet time (so a reply too long is still seen long), the line settles
// after a failed reply and counts the late bytes it discards, a line that
// never goes quiet is given up on after a few settle times, and the stop
// and abort descriptors end the waits they are meant to end.
#include "serial_line.h"

#include <QtCore/QElapsedTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <ostream>
#include <poll.h>
#include <pty.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace
{

using std::chrono::milliseconds;

// The controller's side: the master of a pty pair. The slave stays open
// here too, so the line never sees a hang-up.
class PtyController
{
  public:
    PtyController()
    {
        char name[256] = {};
        if (::openpty(&master, &slave, name, nullptr, nullptr) != 0)
            return;
        termios tio{};
        ::tcgetattr(slave, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(slave, TCSANOW, &tio);
        path = QString::fromLocal8Bit(name);
    }
    ~PtyController()
    {
        stop = true;
        if (worker.joinable())
            worker.join();
        if (master >= 0)
            ::close(master);
        if (slave >= 0)
            ::close(slave);
    }

    // Waits for one frame of frameLen bytes, then writes each piece after
    // its pause; repeats for every script entry.
    struct Piece {
        int pauseMs;
        QByteArray bytes;
    };
    void serve(int frameLen, const QList<QList<Piece>> &script)
    {
        worker = std::thread([this, frameLen, script] { serveNow(frameLen, script); });
    }
    void join()
    {
        if (worker.joinable())
            worker.join();
    }
    // Writes unprompted after pauseMs (a reply to a frame the line's
    // previous user sent), then serves as serve() does.
    void sendThenServe(int pauseMs, const QByteArray &bytes, int frameLen,
                       const QList<QList<Piece>> &script)
    {
        worker = std::thread([this, pauseMs, bytes, frameLen, script] {
            std::this_thread::sleep_for(milliseconds(pauseMs));
            if (::write(master, bytes.constData(), size_t(bytes.size())) < 0)
                return;
            serveNow(frameLen, script);
        });
    }
    // Runs action once a frame of frameLen bytes has come.
    void onFrame(int frameLen, std::function<void()> action)
    {
        worker = std::thread([this, frameLen, action] {
            if (readFrame(frameLen))
                action();
        });
    }
    // Writes a byte every periodMs until the controller is destroyed.
    void chatter(int periodMs)
    {
        worker = std::thread([this, periodMs] {
            while (!stop) {
                if (::write(master, "~", 1) < 0)
                    return;
                std::this_thread::sleep_for(milliseconds(periodMs));
            }
        });
    }

    QString path;
    int master = -1;
    int slave = -1;

  private:
    void serveNow(int frameLen, const QList<QList<Piece>> &script)
    {
        for (const QList<Piece> &reply : script) {
            if (!readFrame(frameLen))
                return;
            for (const Piece &p : reply) {
                std::this_thread::sleep_for(milliseconds(p.pauseMs));
                if (::write(master, p.bytes.constData(), size_t(p.bytes.size())) < 0)
                    return;
            }
        }
    }
    bool readFrame(int n)
    {
        int got = 0;
        char buffer[256];
        while (got < n && !stop) {
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const ssize_t r = ::read(master, buffer, sizeof buffer);
            if (r > 0)
                got += int(r);
        }
        return got >= n;
    }

    std::thread worker;
    std::atomic<bool> stop{false};
};

LineConfig lineTo(const QString &port, int replyTimeoutMs)
{
    LineConfig c;
    c.port = port;
    c.baud = 115200;
    c.replyTimeoutMs = replyTimeoutMs;
    return c;
}

const QByteArray frame("\x05", 1);
const QByteArray reply(12, 'R');

struct QuietCase {
    const char *name;
    double quietChars;
    int extraAfterMs; // a byte that follows the expected reply
    int wantSize;     // of the reply
};

// CTest names the test by this: what the case is, not its bytes.
void PrintTo(const QuietCase &c, std::ostream *os)
{
    *os << c.name;
}

class QuietTime : public ::testing::TestWithParam<QuietCase>
{
};

// The quiet time is one sleep in ppoll, ended by a byte that comes within it.
TEST_P(QuietTime, TrailingBytesBelongToTheReplyOnlyWithinIt)
{
    const QuietCase &c = GetParam();
    PtyController controller;
    ASSERT_FALSE(controller.path.isEmpty());
    // Bytes close behind come in the same write: a thread pausing between
    // two writes could outlast 1.5 characters on a busy machine.
    const QList<PtyController::Piece> first =
        c.extraAfterMs == 0 ? QList<PtyController::Piece>{{0, reply + "+"}}
                            : QList<PtyController::Piece>{{0, reply}, {c.extraAfterMs, "+"}};
    controller.serve(1, {first, {{0, reply}}});
    LineTiming timing;
    timing.quietChars = c.quietChars;
    SerialLine line(lineTo(controller.path, 500), timing);
    QString error;
    ASSERT_TRUE(line.open(&error)) << error.toStdString();

    QByteArray got;
    EXPECT_EQ(line.exchange(frame, reply.size(), &got), SerialLine::Result::Complete);
    EXPECT_EQ(got.size(), c.wantSize) << c.name;
    // A byte left out of the reply is discarded before the next frame.
    std::this_thread::sleep_for(milliseconds(c.extraAfterMs + 20));
    EXPECT_EQ(line.exchange(frame, reply.size(), &got), SerialLine::Result::Complete);
    EXPECT_EQ(got, reply);
    EXPECT_EQ(line.discarded().lateBytes, c.wantSize == reply.size() ? 1 : 0) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Line, QuietTime,
    ::testing::Values(QuietCase{"closeBehind", 1.5, 0, 13},
                      QuietCase{"afterTheQuietTime", 1.5, 30, 12},
                      // 600 characters at 115200 baud: 52 ms, a USB adapter's burst.
                      QuietCase{"raisedQuietTime", 600, 30, 13}),
    [](const ::testing::TestParamInfo<QuietCase> &info) { return std::string(info.param.name); });

TEST(QuietTime, IsComputedFromTheLineSettings)
{
    LineConfig c;
    c.baud = 115200;
    EXPECT_EQ(SerialLine(c, LineTiming()).quietTimeUs(), 131); // 1.5 x 10 bits
    c.baud = 921600;
    EXPECT_EQ(SerialLine(c, LineTiming()).quietTimeUs(), 17);
    c.baud = 9600;
    c.parity = "even";
    c.stopBits = 2;
    EXPECT_EQ(SerialLine(c, LineTiming()).quietTimeUs(), 1875); // 1.5 x 12 bits
    LineTiming t;
    t.settleMs = -1;
    c.replyTimeoutMs = 70;
    EXPECT_EQ(SerialLine(c, t).settleTimeUs(), 70000);
    t.settleMs = 5;
    EXPECT_EQ(SerialLine(c, t).settleTimeUs(), 5000);
}

// A reply that comes after the reply timeout but within the settle time is
// discarded and counted; the next frame gets its own reply.
TEST(Settle, LateReplyIsDiscardedNotTakenForTheNext)
{
    PtyController controller;
    ASSERT_FALSE(controller.path.isEmpty());
    const QByteArray late(12, 'L');
    controller.serve(1, {{{80, late}}, {{0, reply}}});
    LineTiming timing;
    timing.settleMs = 100;
    SerialLine line(lineTo(controller.path, 50), timing);
    QString error;
    ASSERT_TRUE(line.open(&error)) << error.toStdString();

    QByteArray got;
    EXPECT_EQ(line.exchange(frame, reply.size(), &got), SerialLine::Result::TimedOut);
    EXPECT_TRUE(got.isEmpty());
    line.replyFailed(); // what the exchange loop does when the driver says so
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(line.exchange(frame, reply.size(), &got), SerialLine::Result::Complete);
    EXPECT_EQ(got, reply);
    EXPECT_EQ(line.discarded().lateBytes, late.size());
    EXPECT_EQ(line.discarded().settles, 1);
    EXPECT_EQ(line.discarded().noisySettles, 0);
    // It waited for the late reply and then 100 ms of quiet.
    EXPECT_GE(clock.elapsed(), 100);
}

// Without the settle time the same late reply is taken for the next frame's:
// the fault the settle time is there for.
TEST(Settle, WithoutItALateReplyPassesForTheNext)
{
    PtyController controller;
    ASSERT_FALSE(controller.path.isEmpty());
    const QByteArray late(12, 'L');
    controller.serve(1, {{{80, late}}, {{200, reply}}});
    LineTiming timing;
    timing.settleMs = 0;
    SerialLine line(lineTo(controller.path, 50), timing);
    QString error;
    ASSERT_TRUE(line.open(&error)) << error.toStdString();
    QByteArray got;
    EXPECT_EQ(line.exchange(frame, reply.size(), &got), SerialLine::Result::TimedOut);
    line.replyFailed();
    EXPECT_EQ(line.exchange(frame, reply.size(), &got), SerialLine::Result::Complete);
    EXPECT_EQ(got, late);
}

TEST(Settle, ANoisyLineIsGivenUpOnAfterAFewSettleTimes)
{
    PtyController controller;
    ASSERT_FALSE(controller.path.isEmpty());
    LineTiming timing;
    timing.settleMs = 30;
    SerialLine line(lineTo(controller.path, 20), timing);
    QString error;
    ASSERT_TRUE(line.open(&error)) << error.toStdString();
    controller.chatter(5);

    QByteArray got;
    line.replyFailed();
    QElapsedTimer clock;
    clock.start();
    line.exchange(frame, 1000, &got);
    const qint64 took = clock.elapsed();
    EXPECT_EQ(line.discarded().settles, 1);
    EXPECT_EQ(line.discarded().noisySettles, 1);
    EXPECT_GT(line.discarded().lateBytes, 10);
    // Four settle times of chatter, then the frame and its reply timeout.
    EXPECT_GE(took, SerialLine::kSettleRounds * 30);
    EXPECT_LT(took, SerialLine::kSettleRounds * 30 + 20 + 1000);
}

struct OpeningCase {
    const char *name;
    bool reopened; // the port was in use by this line before
};

// Printed by its name: the test's name holds still from run to run.
void PrintTo(const OpeningCase &c, std::ostream *os)
{
    *os << c.name;
}

class Opening : public ::testing::TestWithParam<OpeningCase>
{
};

// A reply to a frame sent before the port was opened (by the program that
// used it before, or by this line before it lost the port) comes 40 ms
// after opening. The line waits for quiet before its first frame, so that
// reply is discarded and counted instead of being taken for the first
// frame's reply; it is not counted as a settle after a failed reply.
TEST_P(Opening, APortJustOpenedSettlesBeforeItsFirstFrame)
{
    const OpeningCase &c = GetParam();
    PtyController controller;
    ASSERT_FALSE(controller.path.isEmpty());
    LineTiming timing;
    timing.settleMs = 100;
    SerialLine line(lineTo(controller.path, 100), timing);
    QString error;
    QByteArray got;
    if (c.reopened) {
        controller.serve(1, {{{0, reply}}});
        ASSERT_TRUE(line.open(&error)) << error.toStdString();
        EXPECT_EQ(line.exchange(frame, reply.size(), &got), SerialLine::Result::Complete);
        line.close();
        controller.join();
    }
    const QByteArray late(12, 'L');
    controller.sendThenServe(40, late, 1, {{{20, reply}}});
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(line.open(&error)) << error.toStdString();
    EXPECT_EQ(line.exchange(frame, reply.size(), &got), SerialLine::Result::Complete);
    EXPECT_EQ(got, reply) << c.name;
    EXPECT_EQ(line.discarded().lateBytes, late.size());
    EXPECT_EQ(line.discarded().settles, 0);
    // The late reply at 40 ms, then 100 ms of quiet, then the frame.
    EXPECT_GE(clock.elapsed(), 140);
}

INSTANTIATE_TEST_SUITE_P(Line, Opening,
                         ::testing::Values(OpeningCase{"justOpened", false},
                                           OpeningCase{"reopened", true}),
                         [](const ::testing::TestParamInfo<OpeningCase> &info) {
                             return std::string(info.param.name);
                         });

// The stop descriptor ends a settle (nothing was sent yet) but lets a reply
// wait run; the abort descriptor ends any wait at once.
TEST(Stop, DescriptorsEndTheWaitsTheyAreFor)
{
    PtyController controller;
    ASSERT_FALSE(controller.path.isEmpty());
    const int stopFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    const int abortFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    ASSERT_GE(stopFd, 0);
    ASSERT_GE(abortFd, 0);
    const quint64 one = 1;
    // The settle on opening passes on the quiet line; the stop is given
    // once the frame has gone out.
    LineTiming timing;
    timing.settleMs = 2000;
    SerialLine line(lineTo(controller.path, 300), timing, stopFd, abortFd);
    QString error;
    ASSERT_TRUE(line.open(&error)) << error.toStdString();
    controller.onFrame(1, [&] {
        const ssize_t put = ::write(stopFd, &one, sizeof one);
        (void)put;
    });

    QByteArray got;
    QElapsedTimer clock;
    // A reply wait runs to its timeout despite the stop...
    EXPECT_EQ(line.exchange(frame, 1, &got), SerialLine::Result::TimedOut);
    controller.join();
    line.replyFailed();
    // ...the settle that follows ends at once.
    clock.start();
    EXPECT_EQ(line.exchange(frame, 1, &got), SerialLine::Result::Stopped);
    EXPECT_LT(clock.elapsed(), 1000);

    // The abort, given once the frame has gone out, ends the reply wait.
    LineTiming shortSettle;
    shortSettle.settleMs = 50;
    SerialLine waiting(lineTo(controller.path, 60000), shortSettle, -1, abortFd);
    line.close();
    ASSERT_TRUE(waiting.open(&error)) << error.toStdString();
    controller.onFrame(1, [&] {
        const ssize_t put = ::write(abortFd, &one, sizeof one);
        (void)put;
    });
    clock.restart();
    EXPECT_EQ(waiting.exchange(frame, 1, &got), SerialLine::Result::Stopped);
    EXPECT_LT(clock.elapsed(), 2000);
    controller.join();
    ::close(stopFd);
    ::close(abortFd);
}

} // namespace
