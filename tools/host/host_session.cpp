#include "host_session.h"

#include "driver_callback.h"

#include <QtCore/QMutexLocker>

namespace
{

// The host's settings records, one per line: the words the driver uses and
// a few of the host's own behind them. They live as long as the process,
// because the default instance keeps a pointer to its record until the
// library is unloaded.
struct HostComInfo {
    COM_INFO words;
    int hostTail[8];
};
HostComInfo hostRecords[maxHostLines]{};

// The first line's tag; the others follow it, one per line, so that the
// callback's records of each line reach its own exchange loop.
constexpr int callbackTag = 7;

} // namespace

HostSession::~HostSession()
{
    stop();
    // With the thread joined no call is inside the instance: destroying it
    // frees its lists and images, and no callback comes from it.
    if (context)
        api.contexts.Destroy(context);
    qDeleteAll(items);
}

int HostSession::stationFor(int station) const
{
    return info && info->multiStation ? station : settings.config.comInfo.station;
}

bool HostSession::start(const HostSettings &s, QString *error)
{
    settings = s;
    const int index = settings.lineIndex;
    if (index < 0 || index >= maxHostLines) {
        *error = QStringLiteral("at most %1 lines").arg(maxHostLines);
        return false;
    }
    if (!api.load(settings.library, error, index > 0))
        return false;
    if (index > 0) {
        context = api.contexts.Create();
        if (!context) {
            *error = QStringLiteral("the driver refused an instance for the line %1")
                         .arg(settings.config.line.port);
            return false;
        }
        api.line = context;
    }

    const ComInfoConfig &c = settings.config.comInfo;
    info = &hostRecords[index].words;
    *info = COM_INFO{};
    info->blockSize = c.blockSize;
    info->stationNo = c.station;
    info->retryLimit = c.retryLimit;
    info->multiStation = c.multiStation;
    info->relayMode = c.relayMode;
    info->localNode = c.localNode;
    info->writeMode = c.writeMode;
    info->callbackTag = callbackTag + index;
    api.setComInfo(info);
    api.registCallBack(&recordDriverCallback, 0);
    // LB, LW and RWI are the library's, not an instance's: set once, by
    // the first line, before any exchange thread runs.
    if (index == 0)
        api.FlashLocalRegister(0, 0, 0);

    const QList<VariableConfig> polled =
        settings.pollVariables ? settings.config.variables : QList<VariableConfig>();
    for (const VariableConfig &v : polled) {
        auto *item = new VAR_ITEM{};
        item->areaType = static_cast<quint8>(v.area);
        item->station = static_cast<quint8>(v.station);
        item->addrText = v.address;
        item->label = v.name;
        item->count = v.count;
        items.append(item);
    }
    const int entries = api.reCreatReadVarList(&items);
    QList<VariableSpan> spans;
    for (const VariableConfig &v : polled)
        spans.append({v.name, v.area, v.station, v.address, v.count});
    values = std::make_unique<ValueWatch>(api, spans);
    // The link statistics count from here, this session's exchanges only.
    api.resetLinkStats();

    exchange = std::make_unique<ExchangeLoop>(api, info, settings.config.line, settings.timing,
                                              settings.trace || !settings.traceFile.isEmpty());
    {
        const QMutexLocker locker(&exchange->lock());
        exchange->tracker().setMultiStation(c.multiStation != 0);
        exchange->tracker().setCyclicEntries(entries);
    }
    exchange->setWatch(values.get());
    if (settings.severalLines)
        exchange->setTracePrefix(settings.config.line.port + QStringLiteral(": "));
    exchange->setCyclePeriod(settings.cyclePeriodMs);
    if (!exchange->start(error)) {
        exchange.reset();
        return false;
    }
    return true;
}

void HostSession::stop()
{
    // The loop object is kept, so its statistics can still be read and a second stop does no harm.
    if (exchange)
        exchange->stop();
}

QList<int> HostSession::readImage(int area, const QString &addrText, int station, int count,
                                  VariableState *state)
{
    ValueWatch one(api, {{QString(), area, station, addrText, count}});
    QList<QList<int>> values;
    const QMutexLocker locker(&exchange->lock());
    const RequestTracker &t = exchange->tracker();
    const qint64 lossAgo = t.lastPortLossMs() < 0 ? -1 : t.nowMs() - t.lastPortLossMs();
    *state = one.states(t.nowMs(), lossAgo, noMaxAge, &values).at(0);
    return values.at(0);
}
