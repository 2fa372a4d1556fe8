/*
 * Finds writes that stray outside the ranges a call may touch, by comparing the live arrays of
 * PLC_driver with a saved byte copy. A guard is built before the call, since its constructor
 * records the bytes behind the image. allowStore turns a reply's payload into a request range for
 * allowWrite, which turns that into byte offsets from the image start. check then compares
 * everything between those offsets and refreshes the copy. The copy is shared by all guards, so a
 * change made between two checks is charged to the later one.
 */
#include "image_checks.h"

#include "check_report.h"

#include "core/instance/tarvik.h"

#include <algorithm>
#include <cstring>

namespace fuzz
{

namespace
{

// One area of the image as the checks see it, from the instance's members.
struct Area {
    const char *first = nullptr; // first byte of the array
    int elementSize = 0;         // 1 for bit areas, 2 for word areas
    int elements = 0;
    bool bits = false;
};

Area areaOf(int areaType)
{
    Tarvik &d = PLC_driver;
    Area a;
    auto bitArea = [&a](const quint8 *p, int n) {
        a.first = reinterpret_cast<const char *>(p);
        a.elementSize = 1;
        a.elements = n;
        a.bits = true;
    };
    auto wordArea = [&a](const quint16 *p, int n) {
        a.first = reinterpret_cast<const char *>(p);
        a.elementSize = 2;
        a.elements = n;
    };
    switch (areaType) {
    case 0:
        bitArea(d.bitArea0, int(sizeof d.bitArea0));
        break;
    case 1:
        bitArea(d.bitArea1, int(sizeof d.bitArea1));
        break;
    case 2:
        bitArea(d.bitArea2, int(sizeof d.bitArea2));
        break;
    case 3:
        bitArea(d.bitArea3, int(sizeof d.bitArea3));
        break;
    case 4:
        bitArea(d.bitArea4, int(sizeof d.bitArea4));
        break;
    case 5:
        bitArea(d.bitArea5, int(sizeof d.bitArea5));
        break;
    case 6:
        bitArea(d.bitArea6, int(sizeof d.bitArea6));
        break;
    case 7:
        // sizeof applies to the whole array before the division, giving words, not bytes.
        wordArea(d.wordArea7, int(sizeof d.wordArea7 / 2));
        break;
    case 8:
        wordArea(d.wordArea8, int(sizeof d.wordArea8 / 2));
        break;
    case 9:
        wordArea(d.wordArea9, int(sizeof d.wordArea9 / 2));
        break;
    // An unknown type leaves first null, which allowWrite and allowStore test before using the
    // area.
    default:
        break;
    }
    return a;
}

// The whole image, bitArea0 through the end of wordArea9: the arrays follow
// each other in this order, so a write past one area lands in the next.
const char *imageBegin()
{
    return reinterpret_cast<const char *>(PLC_driver.bitArea0);
}
const char *imageEnd()
{
    return reinterpret_cast<const char *>(PLC_driver.wordArea9 + Tarvik::kSmallWordAreaWords);
}
const char *hashBegin()
{
    return reinterpret_cast<const char *>(&PLC_driver.extendIndex);
}

// The image as the last checked call left it.
QByteArray &imageCopy()
{
    // Sized and zeroed on first use; its length then serves as the image size in check.
    static QByteArray copy(int(imageEnd() - imageBegin()), '\0');
    return copy;
}

using areas::floorDiv8;

} // namespace

ImageGuard::ImageGuard(bool multiStation) : multiStation_(multiStation)
{
    static_assert(sizeof hashBytes_ == sizeof PLC_driver.extendIndex, "the bytes after the image");
    // Takes the raw bytes of the hash object itself, not the entries it refers to.
    std::memcpy(hashBytes_, hashBegin(), sizeof hashBytes_);
}

void ImageGuard::forgetImage()
{
    imageCopy().fill('\0');
}

void ImageGuard::allowWrite(int areaType, qint64 address, qint64 count)
{
    const Area a = areaOf(areaType);
    // In multi-station mode no range is ever recorded, so check accepts no image change at all.
    if (!a.first || count <= 0 || multiStation_)
        return;
    qint64 lo = address;
    qint64 hi = address + count; // address and count are ints: no overflow in 64 bits
    if (a.bits) {
        lo = floorDiv8(address);
        // The last bit picks the last byte: address 5 with count 4 covers bits 5 to 8, so lo is 0
        // and hi is 2.
        hi = floorDiv8(address + count - 1) + 1;
    }
    // Clipping to the area keeps an overlong request from excusing a write into its neighbour.
    // Words -3 to 1 become 0 to 1.
    lo = qMax<qint64>(lo, 0);
    hi = qMin<qint64>(hi, a.elements);
    if (lo >= hi)
        return;
    const qint64 base = a.first - imageBegin();
    allowed_.append({base + lo * a.elementSize, base + hi * a.elementSize});
}

void ImageGuard::allowStore(const Protocol &head)
{
    const Area a = areaOf(head.var.areaType);
    if (!a.first || head.dataLen <= 0 || multiStation_)
        return;
    if (a.bits) {
        // Starting at the byte boundary avoids allowing a byte too many: address 13 with dataLen 4
        // gives 16 bits from bit 8, bytes 1 and 2, whereas 16 bits from bit 13 would reach byte 3.
        const qint64 first = floorDiv8(head.var.address);
        allowWrite(head.var.areaType, first * 8, qint64(head.dataLen / 2) * 8);
    } else {
        allowWrite(head.var.areaType, head.var.address, head.dataLen / 4);
    }
}

void ImageGuard::check(const char *call) const
{
    const char *now = imageBegin();
    QByteArray &copy = imageCopy();
    const char *was = copy.constData();
    const qint64 size = copy.size();
    if (std::memcmp(now, was, size_t(size)) != 0) {
        // Compare what lies outside the allowed ranges, gap by gap.
        QVarLengthArray<Span, 8> spans = allowed_;
        std::sort(spans.begin(), spans.end(),
                  [](const Span &a, const Span &b) { return a.lo < b.lo; });
        // An empty span at the end makes the loop also compare the bytes after the last allowed
        // range.
        spans.append({size, size});
        qint64 from = 0;
        for (const Span &s : qAsConst(spans)) {
            const qint64 to = qMin(s.lo, size);
            if (to > from && std::memcmp(now + from, was + from, size_t(to - from)) != 0) {
                qint64 i = from;
                // Needs no bound, as memcmp has just found a difference in this gap.
                while (now[i] == was[i])
                    ++i;
                // Name the area and element that changed.
                for (int t = 0; t <= 9; ++t) {
                    const Area a = areaOf(t);
                    const qint64 base = a.first - imageBegin();
                    // For bit areas the element reported is a byte index, not a bit number.
                    if (i >= base && i < base + qint64(a.elements) * a.elementSize)
                        fail("%s changed area %d element %lld (image byte %lld) outside the "
                             "range it may change",
                             call, t, (i - base) / a.elementSize, i);
                }
                fail("%s changed image byte %lld", call, i);
            }
            // The maximum handles overlapping spans: after 10 to 20, a nested 12 to 15 must not
            // move from back to 15.
            from = qMax(from, s.hi);
        }
        // Allowed changes become part of the baseline, so the next call must name its own ranges.
        std::memcpy(copy.data(), now, size_t(size));
    }
    if (!multiStation_)
        FUZZ_CHECK(std::memcmp(hashBegin(), hashBytes_, sizeof hashBytes_) == 0,
                   "%s changed the bytes after the image in single-station mode", call);
}

} // namespace fuzz
