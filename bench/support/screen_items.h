// The screen variables of a large project: n one-word items of area 7 at
// distinct random addresses, the same for every run.
#ifndef TARVIK_BENCH_SUPPORT_SCREEN_ITEMS_H
#define TARVIK_BENCH_SUPPORT_SCREEN_ITEMS_H

#include "tarvik_records.h"

#include <QtCore/QList>

#include <deque>

namespace bench
{

class ScreenItems
{
  public:
    // Addresses are drawn from [0, 10 n); with multiStation every item also
    // gets a random station 0..255, the pairs being distinct.
    ScreenItems(int n, bool multiStation);
    ScreenItems(const ScreenItems &) = delete;
    ScreenItems &operator=(const ScreenItems &) = delete;

    // The list ReCreatReadVarList takes.
    QList<VAR_ITEM *> *list() { return &items_; }

  private:
    std::deque<VAR_ITEM> storage_;
    QList<VAR_ITEM *> items_;
};

} // namespace bench

#endif
