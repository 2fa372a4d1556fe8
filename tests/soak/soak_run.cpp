#include "soak_run.h"

#include "proc_memory.h"
#include "serial_exchange.h"
#include "value_sequence.h"
#include "write_ledger.h"

#include "tarvik.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QMap>
#include <QtCore/QSet>
#include <QtCore/QThread>
#include <QtCore/QVector>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace
{

constexpr int kBlockSize = 32;
constexpr int kLocalNode = 1;

// The screens' variables, inside the controller's 256 bytes and apart from
// each other (the areas overlap in the controller's memory). Two of them are
// read in blocks of the same length, so a reply taken for the wrong request
// would show as the other range's values.
struct Variable {
    int area;
    int address;
    int count;
};
const Variable kVariables[] = {
    {8, 0, 24},  // words at bytes 0x00..0x2F
    {9, 0, 16},  // 0x60..0x7F
    {7, 8, 8},   // 0x90..0x9F
    {8, 32, 16}, // 0x40..0x5F: read right before area 9, in replies of the same length
    {0, 0, 32},  // bits at bytes 0xA0..0xA3
    {3, 0, 32},  // 0xB4..0xB7
    {5, 0, 16},  // 0xE4..0xE5
};

constexpr int kVariableCount = int(sizeof kVariables / sizeof kVariables[0]);

// What the screens write: pairs of words, single words, single bits.
QVector<Slot> makeRanges()
{
    QVector<Slot> ranges;
    for (const Variable &v : kVariables) {
        const bool bits = v.area <= 6;
        const int step = bits ? 1 : (v.area == 7 ? 1 : 2);
        for (int a = v.address; a + step <= v.address + v.count; a += step)
            ranges.append({v.area, a, step});
    }
    return ranges;
}

// The ranges inside each variable, in address order: a screen read of the
// variable shows each of them.
QVector<QVector<int>> rangesInVariables(const QVector<Slot> &ranges)
{
    QVector<QVector<int>> inside(kVariableCount);
    for (int vi = 0; vi < kVariableCount; ++vi) {
        const Variable &v = kVariables[vi];
        for (int i = 0; i < ranges.size(); ++i) {
            const Slot &sl = ranges.at(i);
            if (sl.area == v.area && sl.address >= v.address &&
                sl.address + sl.count <= v.address + v.count)
                inside[vi].append(i);
        }
    }
    return inside;
}

QString addressText(int area, int address)
{
    if (area <= 4)
        return QString::number(address / 16) + QString::number(address % 16, 16).toUpper();
    return QString::number(address);
}

struct Stats {
    long lateBytes = 0;
    long frames = 0;
    long exchanges = 0;
    long retries = 0;
    long drops = 0;
    long timeouts = 0;
    long lineLost = 0;
    QMap<int, long> codes;
};

// Everything the threads share; `lock` guards the ledger, the statistics and
// the driver calls that change the queues (the host's own lock).
struct Shared {
    std::mutex lock;
    WriteLedger *ledger = nullptr;
    Stats stats;
    QSet<QString> goodCyclic; // read list entries answered well since the last reset
    std::atomic<bool> stopWrites{false};
    std::atomic<bool> stopAll{false};
    std::atomic<long> exchanges{0};
    std::atomic<long> screenReads{0};
    std::atomic<long> badScreenReads{0};
    std::atomic<bool> lineFailed{false};
    QString lineError;

    // The values written, one known sequence per range, and the check of
    // every value a screen reads during the run against them (see
    // value_sequence.h). Its state is a few numbers per range and station,
    // so the run's resident size measures the driver and this host, not a
    // record of the values that grows with every write.
    ValueSequences *sequences = nullptr;
    QVector<QVector<int>> rangesOf; // by variable: makeRanges() indexes
};

Shared *shared = nullptr;

// The callback runs inside DataCom or ComCommunication, which the exchange
// thread calls holding the host's lock: it only records.
void onCallback(int, int ownerKind, int ownerId, int status)
{
    shared->ledger->callback(ownerKind, ownerId, status);
}

QString keyOf(const RW_VAR &r)
{
    return QStringLiteral("%1/%2/%3/%4").arg(r.station).arg(r.areaType).arg(r.address).arg(r.count);
}

void exchangeLoop(const RunOptions &o, COM_INFO *ci)
{
    Shared &s = *shared;
    SerialExchange line;
    QString error;
    if (!line.open(o.port, o.baud, &error)) {
        s.lineError = error;
        s.lineFailed = true;
        return;
    }
    QByteArray reply;
    // The last write of each range the controller had confirmed when the
    // exchange under way started: a read that ends well showed at least those.
    QVector<quint32> confirmedAtStart;
    bool exchangeStarts = true;
    while (!s.stopAll) {
        QByteArray frame;
        int expected = 0;
        {
            std::lock_guard<std::mutex> guard(s.lock);
            const Protocol *p = ComCommunication();
            if (p) {
                frame = p->frame.left(p->sendLen);
                expected = p->replyLen;
                if (exchangeStarts)
                    s.sequences->confirmedNumbers(&confirmedAtStart);
                exchangeStarts = false;
            }
        }
        if (frame.isEmpty()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        const SerialExchange::Result result =
            line.exchange(frame, expected, o.replyTimeoutMs, &reply);
        if (result == SerialExchange::Result::LineLost) {
            // Reopen; what came counts as nothing received.
            line.close();
            reply.clear();
            if (!line.open(o.port, o.baud, &error)) {
                s.lineError = error;
                s.lineFailed = true;
                return;
            }
        }
        std::lock_guard<std::mutex> guard(s.lock);
        const RW_VAR *r = DataCom(&reply, reply.size());
        const int code = r->result;
        const bool good = code == 1 || code == 100;
        if (!good)
            line.replyFailed(o.settleMs >= 0 ? o.settleMs : o.replyTimeoutMs);
        s.stats.lateBytes = line.lateBytes();
        const bool ended = code != 0 && (!good || ci->frameIndex >= ci->frameTotal);
        Stats &st = s.stats;
        ++st.frames;
        ++st.codes[code];
        st.timeouts += result == SerialExchange::Result::TimedOut;
        st.lineLost += result == SerialExchange::Result::LineLost;
        if (code == 0)
            ++st.retries;
        if (!ended)
            continue;
        exchangeStarts = true;
        ++st.exchanges;
        ++s.exchanges;
        if (!good)
            ++st.drops;
        s.ledger->exchangeEnded(*r, code);
        if (good && r->ownerKind == 0)
            s.goodCyclic.insert(keyOf(*r));
        if (good && r->rwFlag == 0)
            s.sequences->readEnded(*r, confirmedAtStart);
    }
    line.close();
}

int stationOf(const RunOptions &o, std::mt19937 &rng)
{
    return o.multiStation ? 1 + int(rng() % 2) : 1;
}

// In multi-station mode each range is written to one station, alternating
// from range to range: the simulator keeps one memory for both stations,
// and writes of one range to two stations would reach it out of order (the
// queue replaces a waiting write of the same station in its place), which
// a range's sequence of values cannot tell from a stale value.
int writeStationOf(const RunOptions &o, int slot)
{
    return o.multiStation ? 1 + slot % 2 : 1;
}

void writer(const RunOptions &o, const QVector<Slot> &ranges, unsigned seed)
{
    Shared &s = *shared;
    std::mt19937 rng(seed);
    QString label = QStringLiteral("soak");
    QByteArray values;
    while (!s.stopWrites) {
        if (o.writeIntervalMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(o.writeIntervalMs));
        const int slot = int(rng() % unsigned(ranges.size()));
        const Slot &sl = ranges.at(slot);
        QString text = addressText(sl.area, sl.address);
        const int station = writeStationOf(o, slot);
        std::lock_guard<std::mutex> guard(s.lock);
        quint32 number = 0;
        if (!s.sequences->next(slot, &number, &values))
            continue;
        const int id = s.ledger->newWrite();
        const int n =
            SetRegisterData(label, sl.area, text, station, &values, sl.count, kWriteOwnerKind, id);
        s.ledger->writeQueued(id, slot, station, number, values, n);
    }
}

void onceRequester(const RunOptions &o, unsigned seed)
{
    Shared &s = *shared;
    std::mt19937 rng(seed);
    while (!s.stopWrites) {
        std::this_thread::sleep_for(std::chrono::milliseconds(o.onceIntervalMs));
        const Variable &v = kVariables[rng() % (sizeof kVariables / sizeof kVariables[0])];
        RW_VAR r;
        r.ownerKind = kReadOwnerKind;
        r.rwFlag = 0;
        r.relayMode = o.relay;
        r.nodeId = kLocalNode;
        r.areaType = v.area;
        r.addrText = addressText(v.area, v.address);
        r.station = stationOf(o, rng);
        r.count = v.count;
        std::lock_guard<std::mutex> guard(s.lock);
        r.ownerId = s.ledger->newRead();
        s.ledger->readQueued(r.ownerId, AddListOnceReadVar(&r, 0));
    }
}

// Screens read the image at any moment, without the host's lock, and every
// range inside the read is checked against its sequence.
void screenReader(const RunOptions &o, const QVector<Slot> &ranges, unsigned seed)
{
    Shared &s = *shared;
    std::mt19937 rng(seed);
    QByteArray out;
    QVector<quint32> floors;
    QVector<QByteArray> parts;
    while (!s.stopAll) {
        const int vi = int(rng() % unsigned(kVariableCount));
        const Variable &v = kVariables[vi];
        const QVector<int> &inside = s.rangesOf.at(vi);
        QString text = addressText(v.area, v.address);
        const int station = stationOf(o, rng);
        s.sequences->floors(inside, station, &floors);
        out.clear();
        const int r = GetRegisterData(nullptr, v.area, text, station, &out, v.count);
        bool bad = r != 1 || out.size() != (v.area <= 6 ? v.count : 2 * v.count);
        if (v.area <= 6)
            for (char c : qAsConst(out))
                bad = bad || (c != 0 && c != 1);
        ++s.screenReads;
        s.badScreenReads += bad;
        if (!bad) {
            const int unit = v.area <= 6 ? 1 : 2;
            parts.resize(inside.size());
            for (int i = 0; i < inside.size(); ++i) {
                const Slot &sl = ranges.at(inside.at(i));
                parts[i] = out.mid((sl.address - v.address) * unit, sl.count * unit);
            }
            s.sequences->check(inside, station, floors, parts);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

// Waits until done() holds, at most `seconds`; false on timeout or a lost line.
template <class Done> bool waitFor(int seconds, Done done)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < qint64(seconds) * 1000) {
        {
            std::lock_guard<std::mutex> guard(shared->lock);
            if (done())
                return true;
        }
        if (shared->lineFailed)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

QJsonObject statsJson(const Stats &st)
{
    QJsonObject codes;
    for (auto it = st.codes.constBegin(); it != st.codes.constEnd(); ++it)
        codes.insert(QString::number(it.key()), double(it.value()));
    return QJsonObject{{"lateBytes", double(st.lateBytes)}, {"frames", double(st.frames)},
                       {"exchanges", double(st.exchanges)}, {"retries", double(st.retries)},
                       {"drops", double(st.drops)},         {"timeouts", double(st.timeouts)},
                       {"lineLost", double(st.lineLost)},   {"codes", codes}};
}

// The driver's own link statistics, summed over the stations of the run.
QJsonObject driverStatsJson(int stations)
{
    double good = 0, noReply = 0, wrongLength = 0, rejected = 0, retries = 0, dropped = 0;
    for (int st = 1; st <= stations; ++st) {
        LINK_STATS ls;
        std::memset(&ls, 0, sizeof ls);
        ls.size = sizeof ls;
        GetLinkStats(st, &ls);
        good += ls.goodReplies;
        noReply += ls.noReply;
        wrongLength += ls.wrongLength;
        rejected += ls.rejected;
        retries += ls.retries;
        dropped += ls.droppedExchanges;
    }
    return QJsonObject{{"goodReplies", good},  {"noReply", noReply}, {"wrongLength", wrongLength},
                       {"rejected", rejected}, {"retries", retries}, {"droppedExchanges", dropped}};
}

} // namespace

int runSoak(const RunOptions &o)
{
    COM_INFO ci;
    std::memset(&ci, 0, sizeof ci);
    ci.blockSize = kBlockSize;
    ci.stationNo = 1;
    ci.retryLimit = 2;
    ci.multiStation = o.multiStation;
    ci.relayMode = o.relay;
    ci.localNode = kLocalNode;
    ci.writeMode = 2;
    ci.callbackTag = 1;

    const QVector<Slot> ranges = makeRanges();
    const int stations = o.multiStation ? 2 : 1;
    ValueSequences sequences(ranges, stations);
    WriteLedger ledger(ranges, o.multiStation, &sequences);
    Shared s;
    s.ledger = &ledger;
    s.sequences = &sequences;
    s.rangesOf = rangesInVariables(ranges);
    shared = &s;

    SetComInfo(&ci);
    ResetLinkStats();
    RegistCallBackFuncIntf(onCallback, 0);
    FlashLocalRegister(0, 0, 0);
    QList<VAR_ITEM *> items;
    std::vector<VAR_ITEM> storage;
    storage.reserve(sizeof kVariables / sizeof kVariables[0] * stations);
    for (int st = 1; st <= stations; ++st) {
        for (const Variable &v : kVariables) {
            VAR_ITEM item{};
            item.areaType = quint8(v.area);
            item.station = quint8(st);
            item.addrText = addressText(v.area, v.address);
            item.label = QStringLiteral("v%1.%2").arg(v.area).arg(v.address);
            item.count = v.count;
            storage.push_back(item);
        }
    }
    for (VAR_ITEM &item : storage)
        items.append(&item);
    const int entries = ReCreatReadVarList(&items);

    QElapsedTimer clock;
    clock.start();
    QThread *exchange = QThread::create([&] { exchangeLoop(o, &ci); });
    exchange->start();
    std::vector<std::thread> threads;
    threads.emplace_back([&] { writer(o, ranges, o.seed * 3 + 1); });
    threads.emplace_back([&] { writer(o, ranges, o.seed * 3 + 2); });
    threads.emplace_back([&] { onceRequester(o, o.seed * 3 + 3); });
    std::vector<std::thread> readers;
    readers.emplace_back([&] { screenReader(o, ranges, o.seed * 5 + 1); });
    readers.emplace_back([&] { screenReader(o, ranges, o.seed * 5 + 2); });

    // The resident size once the queues and the image are in use, and its
    // peak over the rest of the run.
    const long warmAt = qMax(200L, long(o.exchanges) / 20);
    ProcMemory warm;
    long peakRss = 0;
    long lastReport = 0;
    while (s.exchanges < o.exchanges && !s.lineFailed) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const ProcMemory m = procMemory();
        peakRss = qMax(peakRss, m.rssKb);
        if (warm.rssKb < 0 && s.exchanges >= warmAt)
            warm = m;
        if (s.exchanges - lastReport >= 10000) {
            lastReport = s.exchanges;
            std::fprintf(stderr, "tarvik-soak: %ld exchanges, rss %ld kB\n", lastReport, m.rssKb);
        }
    }
    const qint64 runMs = clock.elapsed();
    s.stopWrites = true;
    for (std::thread &t : threads)
        t.join();

    // Every write and one-shot read settled, then a whole clean cycle.
    const bool settled = waitFor(o.settleSeconds, [&] { return ledger.settled(); });
    {
        std::lock_guard<std::mutex> guard(s.lock);
        s.goodCyclic.clear();
    }
    const bool cleanCycle =
        settled && waitFor(o.settleSeconds, [&] { return s.goodCyclic.size() >= entries; });
    s.stopAll = true;
    for (std::thread &t : readers)
        t.join();
    exchange->wait();
    delete exchange;
    const ProcMemory end = procMemory();

    QJsonArray image;
    for (int st = 1; st <= stations; ++st) {
        for (const Variable &v : kVariables) {
            QString text = addressText(v.area, v.address);
            QByteArray out;
            GetRegisterData(nullptr, v.area, text, st, &out, v.count);
            image.append(QJsonObject{{"area", v.area},
                                     {"address", v.address},
                                     {"count", v.count},
                                     {"station", st},
                                     {"values", QString::fromLatin1(out.toHex())}});
        }
    }

    QJsonObject report = ledger.toJson();
    report.insert("shown", sequences.toJson());
    report.insert("line", statsJson(s.stats));
    report.insert("driverStats", driverStatsJson(stations));
    report.insert("readListEntries", entries);
    report.insert("settled", settled);
    report.insert("cleanCycle", cleanCycle);
    report.insert("lineFailed", s.lineFailed.load());
    report.insert("lineError", s.lineError);
    report.insert("screenReads", double(s.screenReads));
    report.insert("badScreenReads", double(s.badScreenReads));
    report.insert("runMs", double(runMs));
    report.insert("totalMs", double(clock.elapsed()));
    report.insert("memory", QJsonObject{{"warmRssKb", double(warm.rssKb)},
                                        {"endRssKb", double(end.rssKb)},
                                        {"peakRssKb", double(qMax(peakRss, end.rssKb))},
                                        {"hwmKb", double(end.hwmKb)}});
    report.insert("options", QJsonObject{{"exchanges", o.exchanges},
                                         {"multiStation", o.multiStation},
                                         {"relay", o.relay},
                                         {"replyTimeoutMs", o.replyTimeoutMs},
                                         {"settleMs", o.settleMs},
                                         {"writeIntervalMs", o.writeIntervalMs},
                                         {"onceIntervalMs", o.onceIntervalMs},
                                         {"seed", double(o.seed)}});
    report.insert("image", image);

    const QByteArray json = QJsonDocument(report).toJson(QJsonDocument::Indented);
    if (o.output.isEmpty()) {
        std::fwrite(json.constData(), 1, size_t(json.size()), stdout);
    } else {
        QFile f(o.output);
        if (!f.open(QIODevice::WriteOnly) || f.write(json) != json.size()) {
            std::fprintf(stderr, "tarvik-soak: cannot write %s\n", qPrintable(o.output));
            return 1;
        }
    }
    RegistCallBackFuncIntf(nullptr, 0);
    SetComInfo(nullptr);
    shared = nullptr;
    if (s.lineFailed)
        std::fprintf(stderr, "tarvik-soak: %s\n", qPrintable(s.lineError));
    return s.lineFailed || !settled || !cleanCycle ? 1 : 0;
}
