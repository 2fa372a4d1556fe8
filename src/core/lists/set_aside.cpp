#include "core/lists/set_aside.h"

#include "core/diagnostics/diagnostics.h"
#include "core/exchange/request_copy.h"
#include "core/instance/tarvik.h"

namespace set_aside
{

namespace
{

// Entries passed over counted in the instance's link statistics.
class LinkStatsCount final : public Unbuildable
{
  public:
    explicit LinkStatsCount(Tarvik &d) : d_(d) {}
    void count(int station, quint32 n) override { diag::requestsWithoutFrame(d_, station, n); }

  private:
    Tarvik &d_;
};

} // namespace

void follow(Tarvik &d, bool relay, int blockSize)
{
    follow(d.readAside, d.readList, relay, blockSize);
}

int passOver(Tarvik &d, int most)
{
    LinkStatsCount counted(d);
    const RW_VAR *last = nullptr;
    const int passed = passOver(d.readAside, d.readList, most, counted, &last);
    if (last)
        request_copy::copy(d.exchangeRequest, *last);
    return passed;
}

void setAsideHead(Tarvik &d, bool relay, int blockSize)
{
    setAsideHead(d.readAside, d.readList, relay, blockSize);
}

void readListTurned(Tarvik &d)
{
    readListTurned(d.readAside, d.readList);
}

} // namespace set_aside
