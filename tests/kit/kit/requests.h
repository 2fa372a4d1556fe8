// Requests and screen variables as a host makes them.
#ifndef TARVIK_KIT_REQUESTS_H
#define TARVIK_KIT_REQUESTS_H

#include "tarvik_records.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <deque>
#include <random>

namespace kit
{

// A request with the given range; everything else zero.
RW_VAR makeVar(int areaType, int address, int count, int station = 1);

// A read request of a requester (kind, id) for the settings' station and
// node.
RW_VAR requestFor(const COM_INFO &settings, int areaType, int address, int count, int kind = 0,
                  int id = -1);

// The address text of a bit or word number as a screen writes it: bit areas
// 0..4 take the word in decimal and the bit in one upper-case hex digit,
// every other area the number in decimal.
QString addressText(int areaType, int address);

// The host's list of screen variables: VAR_ITEM records held by pointer, as
// ReCreatReadVarList takes them. The records stay where they are while more
// are added.
class ScreenItems
{
  public:
    ScreenItems() = default;
    ScreenItems(const ScreenItems &) = delete;
    ScreenItems &operator=(const ScreenItems &) = delete;

    // An item at a bit or word number, its text by addressText.
    void add(int areaType, int address, int count, int station = 1, const QString &label = {});
    // An item with the address text as given.
    void addText(int areaType, const QString &text, int count, int station = 1,
                 const QString &label = {});
    // A null pointer in the list, as a host may leave one.
    void addNull() { list_.append(nullptr); }

    // n items of count words of area 7 at (station, address) pairs drawn
    // from rng, distinct among the n: addresses 0..lastAddress, stations 0..255 with
    // multiStation, else 0. With a labelPrefix, an item at address a is
    // labelled labelPrefix followed by a.
    void addRandomWords(int n, std::mt19937 &rng, int lastAddress, bool multiStation, int count,
                        const QString &labelPrefix = {});

    QList<VAR_ITEM *> *list() { return &list_; }
    const VAR_ITEM &at(int i) const { return storage_.at(std::size_t(i)); }
    int size() const { return int(storage_.size()); }

  private:
    std::deque<VAR_ITEM> storage_;
    QList<VAR_ITEM *> list_;
};

} // namespace kit

#endif
