// A serial line whose controller end can be handed from one simulator to
// the next while the host keeps its port open: two pseudo-terminals whose
// master sides this relay joins byte for byte. The host opens hostSide(),
// each tarvik-sim serves simSide() with --device. Both slave sides stay
// open in the relay as well, so a simulator that ends hangs up nothing.
#ifndef TARVIK_E2E_PTY_RELAY_H
#define TARVIK_E2E_PTY_RELAY_H

#include <QtCore/QString>

#include <atomic>
#include <thread>

namespace e2e
{

class PtyRelay
{
  public:
    PtyRelay() = default;
    ~PtyRelay();
    PtyRelay(const PtyRelay &) = delete;
    PtyRelay &operator=(const PtyRelay &) = delete;

    bool start(QString *error);
    QString hostSide() const { return hostPath; }
    QString simSide() const { return simPath; }
    // Bytes carried each way so far.
    long long toSim() const { return carriedToSim; }
    long long toHost() const { return carriedToHost; }

  private:
    void run();

    int hostMaster = -1;
    int hostSlave = -1;
    int simMaster = -1;
    int simSlave = -1;
    QString hostPath;
    QString simPath;
    std::atomic<bool> stopping{false};
    std::atomic<long long> carriedToSim{0};
    std::atomic<long long> carriedToHost{0};
    std::thread thread;
};

} // namespace e2e

#endif
