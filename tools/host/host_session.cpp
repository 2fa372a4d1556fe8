#include "host_session.h"

#include "driver_callback.h"

#include <QtCore/QMutexLocker>

namespace
{

// The host's settings record: the words the driver uses and a few of the
// host's own behind them. It lives as long as the process, because the
// driver keeps a pointer to it until the library is unloaded.
struct HostComInfo {
    COM_INFO words;
    int hostTail[8];
};
HostComInfo hostRecord{};

constexpr int callbackTag = 7;

} // namespace

HostSession::~HostSession()
{
    stop();
    qDeleteAll(items);
}

int HostSession::stationFor(int station) const
{
    return info && info->multiStation ? station : settings.config.comInfo.station;
}

bool HostSession::start(const HostSettings &s, QString *error)
{
    settings = s;
    if (!api.load(settings.library, error))
        return false;

    const ComInfoConfig &c = settings.config.comInfo;
    info = &hostRecord.words;
    *info = COM_INFO{};
    info->blockSize = c.blockSize;
    info->stationNo = c.station;
    info->retryLimit = c.retryLimit;
    info->multiStation = c.multiStation;
    info->relayMode = c.relayMode;
    info->localNode = c.localNode;
    info->writeMode = c.writeMode;
    info->callbackTag = callbackTag;
    api.SetComInfo(info);
    api.RegistCallBackFuncIntf(&recordDriverCallback, 0);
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
    const int entries = api.ReCreatReadVarList(&items);
    QList<VariableSpan> spans;
    for (const VariableConfig &v : polled)
        spans.append({v.name, v.area, v.station, v.address, v.count});
    values = std::make_unique<ValueWatch>(api, spans);
    // The link statistics count from here, this session's exchanges only.
    api.ResetLinkStats();

    exchange = std::make_unique<ExchangeLoop>(api, info, settings.config.line, settings.timing,
                                              settings.trace || !settings.traceFile.isEmpty());
    {
        const QMutexLocker locker(&exchange->lock());
        exchange->tracker().setMultiStation(c.multiStation != 0);
        exchange->tracker().setCyclicEntries(entries);
    }
    exchange->setWatch(values.get());
    exchange->setCyclePeriod(settings.cyclePeriodMs);
    if (!exchange->start(error)) {
        exchange.reset();
        return false;
    }
    return true;
}

void HostSession::stop()
{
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
