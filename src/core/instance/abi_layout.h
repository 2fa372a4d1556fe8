// The host's view of the shared records: field offsets as a host computes
// them from the field lists with natural alignment, written in terms of the
// widths of int and of a pointer, so one table serves x86-64 and 32-bit ARM.
#ifndef TARVIK_CORE_ABI_LAYOUT_H
#define TARVIK_CORE_ABI_LAYOUT_H

#include <cstddef>

namespace record_layout
{

constexpr std::size_t I = sizeof(int);
constexpr std::size_t P = sizeof(void *);

constexpr std::size_t alignUp(std::size_t off, std::size_t a)
{
    return (off + a - 1) / a * a;
}
constexpr std::size_t maxOf(std::size_t a, std::size_t b)
{
    return a > b ? a : b;
}

// RW_VAR: six ints, two strings, six ints, one byte array.
namespace rwvar
{
constexpr std::size_t ownerKind = 0;
constexpr std::size_t result = 5 * I;
constexpr std::size_t label = alignUp(6 * I, P);
constexpr std::size_t addrText = label + P;
constexpr std::size_t areaType = addrText + P;
constexpr std::size_t address = areaType + I;
constexpr std::size_t station = areaType + 2 * I;
constexpr std::size_t count = areaType + 3 * I;
constexpr std::size_t aux1 = areaType + 4 * I;
constexpr std::size_t aux2 = areaType + 5 * I;
constexpr std::size_t data = alignUp(areaType + 6 * I, P);
constexpr std::size_t align = maxOf(I, P);
constexpr std::size_t size = alignUp(data + P, align);
} // namespace rwvar

// Protocol: byte array, four ints, RW_VAR, three reserved ints.
namespace protocol
{
constexpr std::size_t frame = 0;
constexpr std::size_t sendLen = P;
constexpr std::size_t replyLen = P + I;
constexpr std::size_t dataPos = P + 2 * I;
constexpr std::size_t dataLen = P + 3 * I;
constexpr std::size_t var = alignUp(P + 4 * I, rwvar::align);
constexpr std::size_t reserved1 = var + rwvar::size;
constexpr std::size_t reserved3 = reserved1 + 2 * I;
constexpr std::size_t size = alignUp(reserved3 + I, rwvar::align);
} // namespace protocol

// COM_INFO: 19 int words.
namespace cominfo
{
constexpr std::size_t word(int n)
{
    return std::size_t(n) * I;
}
constexpr std::size_t size = 19 * I;
} // namespace cominfo

// EXTENDVAR: three ints and a byte array.
namespace extendvar
{
constexpr std::size_t address = 2 * I;
constexpr std::size_t value = alignUp(3 * I, P);
constexpr std::size_t size = alignUp(value + P, maxOf(I, P));
} // namespace extendvar

// VAR_ITEM: three bytes, an int, two strings, an int.
namespace varitem
{
constexpr std::size_t areaType = 1;
constexpr std::size_t station = 2;
constexpr std::size_t hostData = alignUp(3, I);
constexpr std::size_t addrText = alignUp(hostData + I, P);
constexpr std::size_t label = addrText + P;
constexpr std::size_t count = label + P;
constexpr std::size_t size = alignUp(count + I, maxOf(I, P));
} // namespace varitem

} // namespace record_layout

#endif
