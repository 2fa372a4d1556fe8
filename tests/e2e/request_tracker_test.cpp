// The host's mirror of the write queue against the driver's own queue: the
// same random screen writes go to SetRegisterData and, cut by the host's
// writePieces, to the tracker, and after every write and every finished head
// the two queues must hold the same pieces in the same order, the driver
// must have queued exactly the writes the mirror had room for, and the
// mirror must never have counted a mismatch.
#include "driver_fixture.h"
#include "request_tracker.h"
#include "write_pieces.h"

#include <QtCore/QString>

#include <random>
#include <string>

namespace
{

// Address text of a bit of areas 0..4 ("12A" = word 12, bit A) or a word.
QString addressText(int area, int address)
{
    if (area > 4)
        return QString::number(address);
    return (address >= 16 ? QString::number(address / 16) : QString()) +
           QString::number(address % 16, 16).toUpper();
}

std::string queueText(const QList<RW_VAR> &driver, const QList<PieceState> &mirror)
{
    std::string out = "driver:";
    for (const RW_VAR &w : driver)
        out += " " + std::to_string(w.ownerId) + "@" + std::to_string(w.address) + "+" +
               std::to_string(w.count);
    out += "\nmirror:";
    for (const PieceState &p : mirror)
        out += " " + std::to_string(p.writeId) + "@" + std::to_string(p.range.address) + "+" +
               std::to_string(p.range.count);
    return out;
}

class TrackerMirror : public DriverTest
{
};

TEST_F(TrackerMirror, HoldsTheDriversQueueOverRandomScreenWrites)
{
    int superseded = 0;
    int refusedForRoom = 0;
    int replacedInAFullQueue = 0;
    for (int seed = 1; seed <= 24; ++seed) {
        resetDriver();
        std::mt19937 rng(seed);
        auto pick = [&rng](int low, int high) {
            return std::uniform_int_distribution<int>(low, high)(rng);
        };
        info = usualSettings(kit::Writes::SentToController);
        info.relayMode = seed % 2;
        info.blockSize = seed % 3 == 0 ? pick(117, 127) : pick(1, 12);
        SetComInfo(&info);
        RequestTracker tracker;
        for (int step = 0; step < 600; ++step) {
            QList<RW_VAR> &driverQueue = PLC_driver.writeList;
            if (!driverQueue.isEmpty() && pick(0, 99) < 8) {
                // The head's exchange ends well.
                const RW_VAR head = driverQueue.first();
                driverQueue.removeFirst();
                tracker.onFinished({head.ownerKind, head.ownerId, 1,
                                    RangeKey{head.station, head.areaType, head.address, head.count},
                                    1},
                                   false);
                continue;
            }
            // Small writes of a few bits or words close together, so that
            // ranges repeat and overlap, and now and then a write of
            // hundreds of bits, so that the queue fills up. Every piece is
            // within a link frame's reach.
            const int kind = pick(0, 99);
            int area = 8;
            int address = pick(0, 12);
            int count = pick(1, 4);
            if (kind < 4) {
                area = 0;
                address = pick(0, 200);
                count = pick(300, 560);
            } else if (kind < 40) {
                area = 0;
                address = pick(0, 8);
                count = pick(1, 3);
            } else if (kind < 45) {
                count = pick(100, 110);
            }
            QString label = QStringLiteral("w");
            QString text = addressText(area, address);
            ASSERT_EQ(PLCAddressChangeIntef(area, &text), address);
            text = addressText(area, address);
            QByteArray values(areas::isBitArea(area) ? count : 2 * count, char(step));
            const int id = tracker.newWrite();
            const QList<RangeKey> pieces =
                writePieces(1, area, address, count, info.blockSize, info.relayMode != 0);
            const bool fits = tracker.fitsWhole(pieces);
            const bool full = tracker.mirroredQueueLength() >= 1024;
            const int returned =
                SetRegisterData(label, area, text, 1, &values, count, writeOwnerKind, id);
            ASSERT_EQ(returned > 0, fits) << "seed " << seed << " step " << step;
            tracker.queueWrite(id, pieces, returned > 0);
            if (returned > 0)
                tracker.checkQueueLength(returned);
            refusedForRoom += returned == 0 ? 1 : 0;
            replacedInAFullQueue += returned > 0 && full ? 1 : 0;

            const QList<PieceState> mirror = tracker.mirroredQueue();
            ASSERT_EQ(mirror.size(), driverQueue.size()) << "seed " << seed << " step " << step;
            for (int i = 0; i < mirror.size(); ++i) {
                const RW_VAR &w = driverQueue.at(i);
                ASSERT_TRUE(
                    w.ownerId == mirror.at(i).writeId && w.areaType == mirror.at(i).range.area &&
                    w.address == mirror.at(i).range.address && w.count == mirror.at(i).range.count)
                    << "seed " << seed << " step " << step << " position " << i << "\n"
                    << queueText(driverQueue, mirror);
            }
        }
        EXPECT_EQ(tracker.mismatches(), 0) << "seed " << seed;
        superseded += tracker.toJson().value("writePieces").toObject().value("superseded").toInt();
    }
    // The sequences met every branch of the rule.
    EXPECT_GT(superseded, 0);
    EXPECT_GT(refusedForRoom, 0);
    EXPECT_GT(replacedInAFullQueue, 0);
}

} // namespace
