/*
 * Builds the host's JSON configuration and works out, from a model of the controller's memory, the
 * values its variables should show. A test can load the same pattern into the simulator through
 * patternHex and into its own model through patternModel, then compare expectedValues with the
 * numbers read from the host's JSON.
 */
#include "e2e_config.h"

namespace e2e
{

QJsonObject hostConfig(const QString &port, const QList<Variable> &variables,
                       const Settings &settings)
{
    QJsonArray vars;
    for (const Variable &v : variables) {
        vars.append(QJsonObject{{"name", v.name},
                                {"area", v.area},
                                {"address", v.address},
                                {"count", v.count},
                                {"station", v.station}});
    }
    // comInfo.station is fixed at 1, so a variable with another station also needs
    // settings.multiStation set to 1.
    return QJsonObject{
        {"line", QJsonObject{{"port", port},
                             {"baud", 115200},
                             {"replyTimeoutMs", settings.replyTimeoutMs}}},
        {"comInfo", QJsonObject{{"blockSize", settings.blockSize},
                                {"station", 1},
                                {"retryLimit", settings.retryLimit},
                                {"multiStation", settings.multiStation},
                                {"relayMode", settings.relayMode},
                                {"localNode", 1},
                                {"writeMode", 2}}},
        {"variables", vars},
    };
}

int addressOf(int area, const QString &text)
{
    // The last character is a hexadecimal bit and whatever precedes it a decimal word: "12A" gives
    // 12 * 16 + 10 = 202, and "A" alone gives bit 10 of word 0.
    if (area >= 0 && area <= 4) {
        if (text.size() == 1)
            return text.toInt(nullptr, 16);
        return text.left(text.size() - 1).toInt() * 16 + text.right(1).toInt(nullptr, 16);
    }
    return text.toInt();
}

QList<int> expectedValues(const ControllerModel &memory, const Variable &variable)
{
    const int address = addressOf(variable.area, QString::fromLatin1(variable.address));
    // Areas 5 and 6 hold bits too, though addressOf reads their addresses as plain decimal.
    return variable.area <= 6 ? memory.bits(variable.area, address, variable.count)
                              : memory.words(variable.area, address, variable.count);
}

QList<int> numbers(const QJsonValue &array)
{
    QList<int> out;
    for (const QJsonValue &v : array.toArray())
        out.append(v.toInt());
    return out;
}

ControllerModel patternModel()
{
    ControllerModel model;
    // Each step adds 37 modulo 256, so adjacent bytes differ: 11, 48, 85, and after 233 at index 6
    // it wraps to 14.
    for (int i = 0; i < ControllerModel::memorySize; ++i)
        model.setByte(i, static_cast<quint8>((i * 37 + 11) & 0xFF));
    return model;
}

QString patternHex()
{
    return QStringLiteral("0x00=") + patternModel().memoryHex();
}

} // namespace e2e
