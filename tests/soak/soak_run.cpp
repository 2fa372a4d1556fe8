#include "soak_run.h"

#include "proc_memory.h"
#include "serial_exchange.h"
#include "value_sequence.h"
#include "write_ledger.h"

#include "tarvik.h"
#include "tarvik_context.h"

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
#include <memory>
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
    // The index in this list is the slot number that the ledger, Shared::written and Shared::shown
    // use, so the order must not change during a run. Areas 8 and 9 are cut into pairs of words,
    // area 7 into single words and the bit areas into single bits; {8, 0, 24} gives 12 ranges.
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
    // Inverse of the driver's address parsing: areas 0 to 4 take the word in decimal and the bit
    // as one hex digit, so 60 becomes 3C and 5 becomes 05. Area 5 holds bits too but is addressed
    // in plain decimal.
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
    // Stopping takes two steps: stopWrites ends the writers and the one-shot requester, while the
    // exchange thread and the readers go on until stopAll, so that queued work can still be sent.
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

// One line of the run: its port and report, its driver instance and
// settings record, and what its threads share. The first line works on the
// default instance through the legacy entry points; a second one on an
// instance of its own through the context interface, at the same time.
struct Line {
    RunOptions o;                 // this line's port and output
    TarvikContext *ctx = nullptr; // null: the default instance, legacy entry points
    Shared *s = nullptr;
    COM_INFO ci;
    int entries = 0;

    const Protocol *comCommunication() const
    {
        return ctx ? TarvikComCommunication(ctx) : ComCommunication();
    }
    const RW_VAR *dataCom(QByteArray *reply) const
    {
        return ctx ? TarvikDataCom(ctx, reply, reply->size()) : DataCom(reply, reply->size());
    }
    int setRegisterData(QString &label, int area, QString &text, int station, QByteArray *values,
                        int count, int ownerKind, int ownerId) const
    {
        return ctx ? TarvikSetRegisterData(ctx, label, area, text, station, values, count,
                                           ownerKind, ownerId)
                   : SetRegisterData(label, area, text, station, values, count, ownerKind, ownerId);
    }
    int addListOnceReadVar(RW_VAR *r) const
    {
        return ctx ? TarvikAddListOnceReadVar(ctx, r, 0) : AddListOnceReadVar(r, 0);
    }
    int getRegisterData(int area, QString &text, int station, QByteArray *out, int count) const
    {
        return ctx ? TarvikGetRegisterData(ctx, area, text, station, out, count)
                   : GetRegisterData(nullptr, area, text, station, out, count);
    }
    int getLinkStats(int station, LINK_STATS *ls) const
    {
        return ctx ? TarvikGetLinkStats(ctx, station, ls) : GetLinkStats(station, ls);
    }
};

// The lines by callback tag - 1.
constexpr int kMostLines = 2;
Line *lines[kMostLines] = {};

// The callback runs inside DataCom or ComCommunication, which the exchange
// thread calls holding the line's lock: it only records, in the ledger of
// the line whose settings record carries the tag.
void onCallback(int tag, int ownerKind, int ownerId, int status)
{
    lines[tag - 1]->s->ledger->callback(ownerKind, ownerId, status);
}

QString keyOf(const RW_VAR &r)
{
    // The station is part of the key because both stations are asked for the same variables:
    // 1/8/32/16 and 2/8/32/16 are two entries.
    return QStringLiteral("%1/%2/%3/%4").arg(r.station).arg(r.areaType).arg(r.address).arg(r.count);
}

void exchangeLoop(Line &l)
{
    const RunOptions &o = l.o;
    const COM_INFO *ci = &l.ci;
    Shared &s = *l.s;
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
            const Protocol *p = l.comCommunication();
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
        const RW_VAR *r = l.dataCom(&reply);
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

void writer(Line &l, const QVector<Slot> &ranges, unsigned seed)
{
    const RunOptions &o = l.o;
    Shared &s = *l.s;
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
        const int n = l.setRegisterData(label, sl.area, text, station, &values, sl.count,
                                        kWriteOwnerKind, id);
        s.ledger->writeQueued(id, slot, station, number, values, n);
    }
}

void onceRequester(Line &l, unsigned seed)
{
    const RunOptions &o = l.o;
    Shared &s = *l.s;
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
        s.ledger->readQueued(r.ownerId, l.addListOnceReadVar(&r));
    }
}

// Screens read the image at any moment, without the host's lock, and every
// range inside the read is checked against its sequence.
void screenReader(Line &l, const QVector<Slot> &ranges, unsigned seed)
{
    const RunOptions &o = l.o;
    Shared &s = *l.s;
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
        const int r = l.getRegisterData(v.area, text, station, &out, v.count);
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
template <class Done> bool waitFor(Shared &s, int seconds, Done done)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < qint64(seconds) * 1000) {
        {
            std::lock_guard<std::mutex> guard(s.lock);
            if (done())
                return true;
        }
        if (s.lineFailed)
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
QJsonObject driverStatsJson(const Line &l, int stations)
{
    double good = 0, noReply = 0, wrongLength = 0, rejected = 0, retries = 0, dropped = 0;
    for (int st = 1; st <= stations; ++st) {
        LINK_STATS ls;
        std::memset(&ls, 0, sizeof ls);
        ls.size = sizeof ls;
        l.getLinkStats(st, &ls);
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

namespace
{

// What one line keeps from its set-up to its report.
struct LineRun {
    Line line;
    Shared shared;
    std::unique_ptr<ValueSequences> sequences;
    std::unique_ptr<WriteLedger> ledger;
    std::vector<VAR_ITEM> storage;
    QList<VAR_ITEM *> items;
    QThread *exchange = nullptr;
    std::vector<std::thread> threads; // writers and the one-shot requester
    std::vector<std::thread> readers;
    bool settled = false;
    bool cleanCycle = false;
};

// Sets the line's instance up and starts its threads; index 0 is the
// default instance, 1 one created for the second line. false when no
// instance could be had.
bool startLine(LineRun &run, int index, const RunOptions &o, const QVector<Slot> &ranges)
{
    Line &l = run.line;
    l.o = o;
    l.s = &run.shared;
    if (index > 0) {
        l.ctx = TarvikCreate();
        if (!l.ctx)
            return false;
    }
    lines[index] = &l;
    COM_INFO &ci = l.ci;
    std::memset(&ci, 0, sizeof ci);
    ci.blockSize = kBlockSize;
    ci.stationNo = 1;
    ci.retryLimit = 2;
    ci.multiStation = o.multiStation;
    ci.relayMode = o.relay;
    ci.localNode = kLocalNode;
    ci.writeMode = 2;
    ci.callbackTag = index + 1;

    const int stations = o.multiStation ? 2 : 1;
    run.sequences = std::make_unique<ValueSequences>(ranges, stations);
    run.ledger = std::make_unique<WriteLedger>(ranges, o.multiStation, run.sequences.get());
    Shared &s = run.shared;
    s.ledger = run.ledger.get();
    s.sequences = run.sequences.get();
    s.rangesOf = rangesInVariables(ranges);

    if (l.ctx) {
        TarvikSetComInfo(l.ctx, &ci);
        TarvikResetLinkStats(l.ctx);
        TarvikRegistCallBackFuncIntf(l.ctx, onCallback, 0);
    } else {
        SetComInfo(&ci);
        ResetLinkStats();
        RegistCallBackFuncIntf(onCallback, 0);
        // LB, LW and RWI are the library's: set once, by the first line.
        FlashLocalRegister(0, 0, 0);
    }
    run.storage.reserve(sizeof kVariables / sizeof kVariables[0] * stations);
    for (int st = 1; st <= stations; ++st) {
        for (const Variable &v : kVariables) {
            VAR_ITEM item{};
            item.areaType = quint8(v.area);
            item.station = quint8(st);
            item.addrText = addressText(v.area, v.address);
            item.label = QStringLiteral("v%1.%2").arg(v.area).arg(v.address);
            item.count = v.count;
            run.storage.push_back(item);
        }
    }
    for (VAR_ITEM &item : run.storage)
        run.items.append(&item);
    l.entries =
        l.ctx ? TarvikReCreatReadVarList(l.ctx, &run.items) : ReCreatReadVarList(&run.items);

    // Each line's screens choose from seeds of their own.
    const unsigned seed = o.seed + 1000u * unsigned(index);
    run.exchange = QThread::create([&l] { exchangeLoop(l); });
    run.exchange->start();
    run.threads.emplace_back([&l, &ranges, seed] { writer(l, ranges, seed * 3 + 1); });
    run.threads.emplace_back([&l, &ranges, seed] { writer(l, ranges, seed * 3 + 2); });
    run.threads.emplace_back([&l, seed] { onceRequester(l, seed * 3 + 3); });
    run.readers.emplace_back([&l, &ranges, seed] { screenReader(l, ranges, seed * 5 + 1); });
    run.readers.emplace_back([&l, &ranges, seed] { screenReader(l, ranges, seed * 5 + 2); });
    return true;
}

// Stops the writes, waits until every write and one-shot read settled and a
// whole clean cycle ran, then stops the line's threads.
void settleLine(LineRun &run)
{
    Shared &s = run.shared;
    s.stopWrites = true;
    for (std::thread &t : run.threads)
        t.join();
    const int seconds = run.line.o.settleSeconds;
    run.settled = waitFor(s, seconds, [&] { return run.ledger->settled(); });
    {
        std::lock_guard<std::mutex> guard(s.lock);
        s.goodCyclic.clear();
    }
    run.cleanCycle =
        run.settled && waitFor(s, seconds, [&] { return s.goodCyclic.size() >= run.line.entries; });
}

void stopLine(LineRun &run)
{
    run.shared.stopAll = true;
    for (std::thread &t : run.readers)
        t.join();
    run.exchange->wait();
    delete run.exchange;
    run.exchange = nullptr;
}

// Writes the line's report; 0, or 1 when it could not be written or the
// run did not complete.
int reportLine(LineRun &run, const ProcMemory &warm, long peakRss, const ProcMemory &end,
               qint64 runMs, qint64 totalMs)
{
    const Line &l = run.line;
    const RunOptions &o = l.o;
    Shared &s = run.shared;
    const int stations = o.multiStation ? 2 : 1;
    QJsonArray image;
    for (int st = 1; st <= stations; ++st) {
        for (const Variable &v : kVariables) {
            QString text = addressText(v.area, v.address);
            QByteArray out;
            l.getRegisterData(v.area, text, st, &out, v.count);
            image.append(QJsonObject{{"area", v.area},
                                     {"address", v.address},
                                     {"count", v.count},
                                     {"station", st},
                                     {"values", QString::fromLatin1(out.toHex())}});
        }
    }

    QJsonObject report = run.ledger->toJson();
    report.insert("shown", run.sequences->toJson());
    report.insert("line", statsJson(s.stats));
    report.insert("driverStats", driverStatsJson(l, stations));
    report.insert("readListEntries", l.entries);
    report.insert("settled", run.settled);
    report.insert("cleanCycle", run.cleanCycle);
    report.insert("lineFailed", s.lineFailed.load());
    report.insert("lineError", s.lineError);
    report.insert("screenReads", double(s.screenReads));
    report.insert("badScreenReads", double(s.badScreenReads));
    report.insert("runMs", double(runMs));
    report.insert("totalMs", double(totalMs));
    // The process's: with two lines both reports carry the same figures.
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
                                         {"seed", double(o.seed)},
                                         {"port", o.port}});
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
    if (s.lineFailed)
        std::fprintf(stderr, "tarvik-soak: %s: %s\n", qPrintable(o.port), qPrintable(s.lineError));
    return s.lineFailed || !run.settled || !run.cleanCycle ? 1 : 0;
}

} // namespace

int runSoak(const RunOptions &o)
{
    const QVector<Slot> ranges = makeRanges();
    // One line, or two at once: the second on its own port, with its own
    // report, the same settings otherwise.
    QList<RunOptions> lineOptions{o};
    if (!o.secondPort.isEmpty()) {
        RunOptions second = o;
        second.port = o.secondPort;
        second.output = o.secondOutput;
        lineOptions.append(second);
    }
    std::vector<std::unique_ptr<LineRun>> runs;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < lineOptions.size(); ++i) {
        runs.push_back(std::make_unique<LineRun>());
        if (!startLine(*runs.back(), i, lineOptions.at(i), ranges)) {
            std::fprintf(stderr, "tarvik-soak: the driver gave no instance for %s\n",
                         qPrintable(lineOptions.at(i).port));
            runs.pop_back();
            for (auto &run : runs) {
                settleLine(*run);
                stopLine(*run);
            }
            return 1;
        }
    }
    const auto behind = [&] {
        for (const auto &run : runs) {
            if (run->shared.exchanges < o.exchanges && !run->shared.lineFailed)
                return true;
        }
        return false;
    };
    const auto exchanges = [&] {
        long least = -1;
        for (const auto &run : runs)
            least = least < 0 ? run->shared.exchanges.load()
                              : qMin(least, run->shared.exchanges.load());
        return least;
    };

    // The resident size once the queues and the image are in use, and its
    // peak over the rest of the run.
    const long warmAt = qMax(200L, long(o.exchanges) / 20);
    ProcMemory warm;
    long peakRss = 0;
    long lastReport = 0;
    while (behind()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const ProcMemory m = procMemory();
        peakRss = qMax(peakRss, m.rssKb);
        const long done = exchanges();
        if (warm.rssKb < 0 && done >= warmAt)
            warm = m;
        if (done - lastReport >= 10000) {
            lastReport = done;
            std::fprintf(stderr, "tarvik-soak: %ld exchanges, rss %ld kB\n", lastReport, m.rssKb);
        }
    }
    const qint64 runMs = clock.elapsed();
    for (auto &run : runs)
        settleLine(*run);
    for (auto &run : runs)
        stopLine(*run);
    const ProcMemory end = procMemory();

    int status = 0;
    for (auto &run : runs)
        status |= reportLine(*run, warm, peakRss, end, runMs, clock.elapsed());
    for (int i = 0; i < int(runs.size()); ++i) {
        Line &l = runs.at(std::size_t(i))->line;
        if (l.ctx) {
            // No thread is inside the instance any more: it goes, with its lists.
            TarvikDestroy(l.ctx);
        } else {
            RegistCallBackFuncIntf(nullptr, 0);
            SetComInfo(nullptr);
        }
        lines[i] = nullptr;
    }
    return status;
}
