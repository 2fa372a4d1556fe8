// The records shared with the host, as this build lays them out, against the
// host's view: each field list laid out with natural alignment (int 4 bytes,
// a Qt 5 string or byte array one pointer), the table the compile-time guard
// uses (core/instance/abi_layout.h), and the record sizes of the panel's 32-bit ARM
// build and of an x86-64 build. Every figure is printed, so a build log shows
// the layout the library was checked with.
#include "tarvik_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "core/instance/abi_layout.h"

namespace
{

// The largest size_t, which no field offset can reach. Zero would not do as the marker, since it
// is the true offset of a record's first field.
constexpr std::size_t kNoGuard = std::size_t(-1);

// How the host declares a field.
enum class Kind { Byte, Int, Handle, Request };

struct Field {
    const char *name;
    // Besides the order of the fields, this is all that hostLayout() takes from a table; offset
    // and size are only compared with its result.
    Kind kind;
    std::size_t offset; // this build
    std::size_t size;   // this build
    std::size_t guard;  // abi_layout.h, kNoGuard where it names none
};

// The fields must stand in declaration order, without gaps: hostLayout() places each one behind
// the one before it, so a missing or swapped entry shifts the offsets computed for those that
// follow.
struct Record {
    const char *name;
    std::size_t size;  // this build
    std::size_t align; // this build
    std::size_t guardSize;
    // The two sizes are written out as plain numbers so that they depend on neither sizeof nor
    // hostLayout(). A field added to both a record and its table would still agree there, but not
    // here.
    std::size_t ilp32Size; // the panel: int and pointer 4 bytes
    std::size_t lp64Size;  // x86-64: int 4, pointer 8 bytes
    std::vector<Field> fields;
};

// Takes name, offset and width from the one member name f, so the three cannot drift apart; only
// kind and guard are stated by hand.
#define FIELD(T, f, kind, guard)                                                                   \
    Field                                                                                          \
    {                                                                                              \
#f, kind, offsetof(T, f), sizeof(T::f), guard                                              \
    }

// The table is a function-local static, built on the first call and alive until the program ends.
// The test parameters keep its address, and hostWidth() reads it again for the request nested in
// Protocol. Twelve ints and three handles give 48 + 3 * 4 = 60 bytes with 4-byte pointers and 48 +
// 3 * 8 = 72 with 8-byte ones, with no padding in either.
const Record &rwVar()
{
    namespace g = record_layout::rwvar;
    static const Record r{
        "RW_VAR",
        sizeof(RW_VAR),
        alignof(RW_VAR),
        g::size,
        60,
        72,
        {FIELD(RW_VAR, ownerKind, Kind::Int, g::ownerKind),
         FIELD(RW_VAR, ownerId, Kind::Int, kNoGuard), FIELD(RW_VAR, rwFlag, Kind::Int, kNoGuard),
         FIELD(RW_VAR, relayMode, Kind::Int, kNoGuard), FIELD(RW_VAR, nodeId, Kind::Int, kNoGuard),
         FIELD(RW_VAR, result, Kind::Int, g::result), FIELD(RW_VAR, label, Kind::Handle, g::label),
         FIELD(RW_VAR, addrText, Kind::Handle, g::addrText),
         FIELD(RW_VAR, areaType, Kind::Int, g::areaType),
         FIELD(RW_VAR, address, Kind::Int, g::address),
         FIELD(RW_VAR, station, Kind::Int, g::station), FIELD(RW_VAR, count, Kind::Int, g::count),
         FIELD(RW_VAR, aux1, Kind::Int, g::aux1), FIELD(RW_VAR, aux2, Kind::Int, g::aux2),
         FIELD(RW_VAR, data, Kind::Handle, g::data)}};
    return r;
}

// The only table with a nested record. With 8-byte pointers var starts at 8 + 4 * 4 = 24 and ends
// at 96, three ints bring that to 108, and padding to a multiple of 8 makes 112. With 4-byte
// pointers 4 + 16 + 60 + 12 = 92 needs no padding.
const Record &protocol()
{
    namespace g = record_layout::protocol;
    static const Record r{"Protocol",
                          sizeof(Protocol),
                          alignof(Protocol),
                          g::size,
                          92,
                          112,
                          {FIELD(Protocol, frame, Kind::Handle, g::frame),
                           FIELD(Protocol, sendLen, Kind::Int, g::sendLen),
                           FIELD(Protocol, replyLen, Kind::Int, g::replyLen),
                           FIELD(Protocol, dataPos, Kind::Int, g::dataPos),
                           FIELD(Protocol, dataLen, Kind::Int, g::dataLen),
                           FIELD(Protocol, var, Kind::Request, g::var),
                           FIELD(Protocol, reserved1, Kind::Int, g::reserved1),
                           FIELD(Protocol, reserved2, Kind::Int, kNoGuard),
                           FIELD(Protocol, reserved3, Kind::Int, g::reserved3)}};
    return r;
}

// Nineteen ints and no handle, so the size is 19 * 4 = 76 whatever the pointer width.
const Record &comInfo()
{
    const auto w = record_layout::cominfo::word;
    static const Record r{
        "COM_INFO",
        sizeof(COM_INFO),
        alignof(COM_INFO),
        record_layout::cominfo::size,
        76,
        76,
        {FIELD(COM_INFO, hostWord0, Kind::Int, w(0)), FIELD(COM_INFO, hostWord1, Kind::Int, w(1)),
         FIELD(COM_INFO, hostWord2, Kind::Int, w(2)), FIELD(COM_INFO, hostWord3, Kind::Int, w(3)),
         FIELD(COM_INFO, blockSize, Kind::Int, w(4)), FIELD(COM_INFO, hostWord5, Kind::Int, w(5)),
         FIELD(COM_INFO, stationNo, Kind::Int, w(6)), FIELD(COM_INFO, retryLimit, Kind::Int, w(7)),
         FIELD(COM_INFO, retryCount, Kind::Int, w(8)),
         FIELD(COM_INFO, multiStation, Kind::Int, w(9)),
         FIELD(COM_INFO, hostWord10, Kind::Int, w(10)),
         FIELD(COM_INFO, frameTotal, Kind::Int, w(11)),
         FIELD(COM_INFO, frameIndex, Kind::Int, w(12)),
         FIELD(COM_INFO, hostWord13, Kind::Int, w(13)),
         FIELD(COM_INFO, relayMode, Kind::Int, w(14)), FIELD(COM_INFO, localNode, Kind::Int, w(15)),
         FIELD(COM_INFO, writeMode, Kind::Int, w(16)), FIELD(COM_INFO, cycleDone, Kind::Int, w(17)),
         FIELD(COM_INFO, callbackTag, Kind::Int, w(18))}};
    return r;
}

// The three ints end at 12. A 4-byte handle follows at once, for 16 bytes in all; an 8-byte one
// moves up to offset 16, for 24.
const Record &extendVar()
{
    namespace g = record_layout::extendvar;
    static const Record r{"EXTENDVAR",
                          sizeof(EXTENDVAR),
                          alignof(EXTENDVAR),
                          g::size,
                          16,
                          24,
                          {FIELD(EXTENDVAR, station, Kind::Int, kNoGuard),
                           FIELD(EXTENDVAR, areaType, Kind::Int, kNoGuard),
                           FIELD(EXTENDVAR, address, Kind::Int, g::address),
                           FIELD(EXTENDVAR, value, Kind::Handle, g::value)}};
    return r;
}

// Covers padding both inside and at the end: the three bytes end at 3, so hostData starts at 4.
// With 8-byte pointers the handles lie at 8 and 16, count ends at 28 and the record is padded to
// 32; with 4-byte pointers it ends at 20 exactly.
const Record &varItem()
{
    namespace g = record_layout::varitem;
    static const Record r{"VAR_ITEM",
                          sizeof(VAR_ITEM),
                          alignof(VAR_ITEM),
                          g::size,
                          20,
                          32,
                          {FIELD(VAR_ITEM, hostKind, Kind::Byte, kNoGuard),
                           FIELD(VAR_ITEM, areaType, Kind::Byte, g::areaType),
                           FIELD(VAR_ITEM, station, Kind::Byte, g::station),
                           FIELD(VAR_ITEM, hostData, Kind::Int, g::hostData),
                           FIELD(VAR_ITEM, addrText, Kind::Handle, g::addrText),
                           FIELD(VAR_ITEM, label, Kind::Handle, g::label),
                           FIELD(VAR_ITEM, count, Kind::Int, g::count)}};
    return r;
}

#undef FIELD

// The host's layout of a record: natural alignment, the record aligned to
// its strictest field and padded to a multiple of it.
struct HostLayout {
    // offsets and sizes run parallel to Record::fields; the test reads them by the same index.
    std::vector<std::size_t> offsets;
    std::vector<std::size_t> sizes;
    std::size_t size = 0;
    std::size_t align = 1;
};

// Declared ahead because hostWidth() and hostLayout() call each other. The recursion stops after
// one level, as the table of rwVar() holds no Request field.
HostLayout hostLayout(const Record &r);

// Integer division drops the remainder: roundUp(3, 4) is 6 / 4 * 4 = 4, while a multiple such as 8
// stays 8. The alignment a must not be 0.
std::size_t roundUp(std::size_t n, std::size_t a)
{
    return (n + a - 1) / a * a;
}

void hostWidth(Kind kind, std::size_t &size, std::size_t &align)
{
    switch (kind) {
    case Kind::Byte:
        size = align = 1;
        return;
    case Kind::Int:
        size = align = 4;
        return;
    case Kind::Handle:
        // The pointer width of the running build, so the computed layout follows the target; a
        // 32-bit and a 64-bit build each check their own.
        size = align = sizeof(void *);
        return;
    // A nested record is aligned to its own strictest field, not to its size: 72 bytes wide with
    // alignment 8 where pointers have 8 bytes.
    case Kind::Request: {
        const HostLayout req = hostLayout(rwVar());
        size = req.size;
        align = req.align;
        return;
    }
    }
}

// Walks the fields with end as the first free byte: each offset is end rounded up to the field's
// alignment, and the strictest alignment met becomes the record's.
HostLayout hostLayout(const Record &r)
{
    HostLayout l;
    std::size_t end = 0;
    for (const Field &f : r.fields) {
        std::size_t size = 0, align = 1;
        hostWidth(f.kind, size, align);
        const std::size_t off = roundUp(end, align);
        l.offsets.push_back(off);
        l.sizes.push_back(size);
        end = off + size;
        l.align = std::max(l.align, align);
    }
    // Padding at the tail keeps the next element of an array aligned.
    l.size = roundUp(end, l.align);
    return l;
}

class RecordLayout : public ::testing::TestWithParam<const Record *>
{
};

// CTest names the test by this: the record's name, not the address of its
// table.
void PrintTo(const Record *r, std::ostream *os)
{
    *os << r->name;
}

TEST_P(RecordLayout, MatchesTheHostsView)
{
    const Record &r = *GetParam();
    const HostLayout host = hostLayout(r);
    const std::size_t known = sizeof(void *) == 4 ? r.ilp32Size : r.lp64Size;

    std::printf("%s: size %zu (host %zu, guard %zu, %s figure %zu), align %zu (host %zu)\n", r.name,
                r.size, host.size, r.guardSize, sizeof(void *) == 4 ? "ILP32" : "LP64", known,
                r.align, host.align);
    for (std::size_t i = 0; i < r.fields.size(); ++i) {
        const Field &f = r.fields[i];
        const std::string guard = f.guard == kNoGuard ? "-" : std::to_string(f.guard);
        std::printf("  %-13s offset %3zu size %2zu   host offset %3zu size %2zu   guard %s\n",
                    f.name, f.offset, f.size, host.offsets[i], host.sizes[i], guard.c_str());
        EXPECT_EQ(f.offset, host.offsets[i]) << r.name << '.' << f.name << " offset";
        EXPECT_EQ(f.size, host.sizes[i]) << r.name << '.' << f.name << " width";
        // The guard is held against the computed offset, not this build's, so a wrong figure in
        // abi_layout.h shows up by itself even when the record is laid out correctly.
        if (f.guard != kNoGuard) {
            EXPECT_EQ(f.guard, host.offsets[i]) << r.name << '.' << f.name << " in abi_layout.h";
        }
    }
    EXPECT_EQ(r.size, host.size) << r.name << " size";
    EXPECT_EQ(r.align, host.align) << r.name << " alignment";
    EXPECT_EQ(r.guardSize, host.size) << r.name << " size in abi_layout.h";
    EXPECT_EQ(r.size, known) << r.name << " size of a " << 8 * sizeof(void *) << "-bit host";
}

INSTANTIATE_TEST_SUITE_P(AbiLayout, RecordLayout,
                         ::testing::Values(&rwVar(), &protocol(), &comInfo(), &extendVar(),
                                           &varItem()),
                         [](const ::testing::TestParamInfo<const Record *> &info) {
                             // GoogleTest needs these suffixes to be unique and free of spaces and
                             // punctuation, which also binds the name given in a new table.
                             return std::string(info.param->name);
                         });

// Checks the widths that hostWidth() takes for granted. When this fails, the mismatches reported
// for the records follow from it. The alignment of long long is printed only.
TEST(AbiLayout, PlatformWidths)
{
    std::printf("int %zu, pointer %zu, QString %zu, QByteArray %zu, long long align %zu\n",
                sizeof(int), sizeof(void *), sizeof(QString), sizeof(QByteArray),
                alignof(long long));
    EXPECT_EQ(sizeof(int), 4u);
    EXPECT_EQ(sizeof(QString), sizeof(void *));
    EXPECT_EQ(sizeof(QByteArray), sizeof(void *));
    EXPECT_EQ(sizeof(CallBackFunc), sizeof(void *));
}

} // namespace
