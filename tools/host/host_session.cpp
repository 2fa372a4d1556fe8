/*
 * Brings the driver up for one run and takes it down again. The order in start matters: the
 * library is loaded, the settings record is filled and handed over, the callback and variable list
 * follow, and the exchange loop starts last, when the driver has everything it needs. Afterwards
 * readImage turns the driver's stored bytes into numbers.
 */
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
// One record serves the whole process, so two sessions must not run at the same time.
HostComInfo hostRecord{};

constexpr int callbackTag = 7;

} // namespace

HostSession::~HostSession()
{
    // The loop polls the list built from these items, so it has to stop before they are freed.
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
    // The record may still hold an earlier session's values, so it is cleared before it is filled.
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

    for (const VariableConfig &v : settings.config.variables) {
        auto *item = new VAR_ITEM{};
        item->areaType = static_cast<quint8>(v.area);
        item->station = static_cast<quint8>(v.station);
        item->addrText = v.address;
        item->label = v.name;
        item->count = v.count;
        items.append(item);
    }
    const int entries = api.ReCreatReadVarList(&items);
    // The link statistics count from here, this session's exchanges only.
    api.ResetLinkStats();

    exchange = std::make_unique<ExchangeLoop>(api, info, settings.config.line, settings.timing,
                                              settings.trace);
    {
        const QMutexLocker locker(&exchange->lock());
        exchange->tracker().setMultiStation(c.multiStation != 0);
        exchange->tracker().setCyclicEntries(entries);
    }
    if (!exchange->start(error)) {
        // After a failed start there is no loop object, so loop() must not be called.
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

QList<int> HostSession::readImage(int area, const QString &addrText, int station, int count) const
{
    QList<int> values;
    if (count <= 0)
        return values;
    QString text = addrText;
    QByteArray bytes;
    if (api.GetRegisterData(nullptr, area, text, station, &bytes, count) != 1)
        return values;
    const bool bitArea = area <= 6;
    for (int i = 0; i < count; ++i) {
        if (bitArea) {
            values.append(i < bytes.size() ? static_cast<unsigned char>(bytes.at(i)) : 0);
        } else {
            // Words arrive low byte first: 34 12 gives 0x1234, or 4660. Missing bytes count as 0.
            const int low = 2 * i < bytes.size() ? static_cast<unsigned char>(bytes.at(2 * i)) : 0;
            const int high =
                2 * i + 1 < bytes.size() ? static_cast<unsigned char>(bytes.at(2 * i + 1)) : 0;
            values.append(low | (high << 8));
        }
    }
    return values;
}
