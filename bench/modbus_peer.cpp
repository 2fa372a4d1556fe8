// The reference of the host loop's cost: a libmodbus RTU client and server on
// a pseudo-terminal of their own, doing what tarvik-host and tarvik-sim do
// with one 32-word variable (read 32 holding registers per exchange).
//
//   modbus_peer server BAUD    opens a pty pair, prints "serving on PATH" and
//                              answers station 1 on the master side until the
//                              client goes; each reply is held until request
//                              and reply would have crossed a wire at BAUD 8N1,
//                              as tarvik-sim --pace holds its replies
//   modbus_peer client PATH BAUD N
//                              N reads of 32 holding registers from station 1;
//                              exit 0 when every one of them was answered
//
// pty_bench runs the client under perf stat, as it runs tarvik-host, and
// takes the difference of two run lengths per exchange.
#include <modbus.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace
{

constexpr int kStation = 1;
constexpr int kRegisters = 32;
constexpr int kBitsPerChar = 10; // 8N1
// A read of holding registers: station, function, address, count, CRC; the
// reply: station, function, byte count, the words, CRC.
constexpr int kRequestBytes = 8;
constexpr int kReplyBytes = 3 + 2 * kRegisters + 2;

long long nowNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}

void sleepUntil(long long ns)
{
    const timespec t{time_t(ns / 1000000000LL), long(ns % 1000000000LL)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR) {
    }
}

int serve(int baud)
{
    int master = -1;
    int slave = -1;
    char name[256] = {};
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        std::perror("modbus_peer: openpty");
        return 1;
    }
    termios tio{};
    tcgetattr(master, &tio);
    cfmakeraw(&tio);
    tcsetattr(master, TCSANOW, &tio);
    tcgetattr(slave, &tio);
    cfmakeraw(&tio);
    tcsetattr(slave, TCSANOW, &tio);
    std::printf("serving on %s\n", name);
    std::fflush(stdout);

    // The path stays open here until the client has opened it, so the
    // master never reads a hang-up before the first request; libmodbus
    // reads and writes the descriptor it is given.
    modbus_t *ctx = modbus_new_rtu(name, baud, 'N', 8, 1);
    modbus_mapping_t *map = modbus_mapping_new(0, 0, kRegisters, 0);
    if (!ctx || !map) {
        std::fprintf(stderr, "modbus_peer: %s\n", modbus_strerror(errno));
        return 1;
    }
    for (int i = 0; i < kRegisters; ++i)
        map->tab_registers[i] = static_cast<uint16_t>(0x1000 + i);
    modbus_set_slave(ctx, kStation);
    modbus_set_socket(ctx, master);
    // A client may wait as long as it likes between exchanges.
    modbus_set_indication_timeout(ctx, 0, 0);
    const long long charNs = 1000000000LL * kBitsPerChar / baud;
    uint8_t request[MODBUS_RTU_MAX_ADU_LENGTH];
    bool closedSlave = false;
    for (;;) {
        const int got = modbus_receive(ctx, request);
        if (got < 0)
            break; // the client closed its side
        if (got == 0)
            continue; // not for this station
        if (!closedSlave) {
            ::close(slave);
            closedSlave = true;
        }
        sleepUntil(nowNs() + (kRequestBytes + kReplyBytes) * charNs);
        if (modbus_reply(ctx, request, got, map) < 0)
            break;
    }
    modbus_mapping_free(map);
    modbus_free(ctx);
    ::close(master);
    return 0;
}

int client(const char *path, int baud, long count)
{
    modbus_t *ctx = modbus_new_rtu(path, baud, 'N', 8, 1);
    if (!ctx || modbus_set_slave(ctx, kStation) != 0 || modbus_connect(ctx) != 0) {
        std::fprintf(stderr, "modbus_peer: %s: %s\n", path, modbus_strerror(errno));
        return 1;
    }
    modbus_set_response_timeout(ctx, 0, 400000);
    uint16_t words[kRegisters];
    long failed = 0;
    for (long i = 0; i < count; ++i) {
        if (modbus_read_registers(ctx, 0, kRegisters, words) != kRegisters)
            ++failed;
    }
    modbus_close(ctx);
    modbus_free(ctx);
    if (failed > 0) {
        std::fprintf(stderr, "modbus_peer: %ld of %ld reads failed\n", failed, count);
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], "server") == 0)
        return serve(std::atoi(argv[2]));
    if (argc == 5 && std::strcmp(argv[1], "client") == 0)
        return client(argv[2], std::atoi(argv[3]), std::atol(argv[4]));
    std::fprintf(stderr, "usage: modbus_peer server BAUD | client PATH BAUD COUNT\n");
    return 2;
}
