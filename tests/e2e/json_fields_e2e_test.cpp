// Every field the host prints in JSON is documented in README's JSON
// section: the objects of poll, read, write, stats and journal, taken from
// runs on a line that drops exchanges, so that failures show their fields.
#include "e2e_config.h"
#include "tool_process.h"

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QSet>

#include <gtest/gtest.h>

using namespace e2e;

namespace
{

// Keys of an object and of everything in it; the children of keyed maps
// (variable names, station numbers, codes) are not field names.
void collectKeys(const QJsonValue &value, const QString &parent, QSet<QString> *keys)
{
    static const QSet<QString> maps = {"values",   "shown", "states",
                                       "stations", "codes", "codeMeanings"};
    if (value.isArray()) {
        for (const QJsonValue &v : value.toArray())
            collectKeys(v, parent, keys);
        return;
    }
    if (!value.isObject())
        return;
    const QJsonObject o = value.toObject();
    for (auto it = o.begin(); it != o.end(); ++it) {
        if (!maps.contains(parent))
            keys->insert(it.key());
        collectKeys(it.value(), maps.contains(parent) ? QString() : it.key(), keys);
    }
}

QString jsonSection()
{
    QFile file(QStringLiteral(TARVIK_SOURCE_DIR "/README.md"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    const QString text = QString::fromUtf8(file.readAll());
    const int at = text.indexOf("### JSON output");
    return text.mid(at, text.indexOf("\n### ", at + 1) - at);
}

TEST(JsonFields, EveryKeyTheHostPrintsIsInReadme)
{
    Simulator sim;
    QString error;
    ASSERT_TRUE(sim.start({"--set", patternHex(), "--no-reply", "0.3:7"}, &error))
        << error.toStdString();
    Scratch scratch;
    Settings settings;
    settings.replyTimeoutMs = 50;
    settings.retryLimit = 0; // every failed reply drops its exchange
    const QString config = scratch.write(
        "host.json", hostConfig(sim.port(), {{"w", 7, "0", 2}, {"b", 0, "3", 4}}, settings));
    const QList<QStringList> runs = {
        {"poll", "--duration", "1"},
        {"read", "7:0", "8:0", "9:0", "7:5", "8:5"},
        {"write", "7:10=1", "8:10=2,3", "9:10=4", "7:20=5"},
        {"stats", "--duration", "0.5"},
        {"journal", "--duration", "0.5"},
    };
    QSet<QString> keys;
    for (const QStringList &command : runs) {
        const ToolRun run = runHost(QStringList{"--quiet", "--json", "--config", config} + command);
        ASSERT_TRUE(run.finished) << command.join(' ').toStdString();
        ASSERT_FALSE(run.json().isEmpty()) << command.join(' ').toStdString();
        collectKeys(run.json(), QString(), &keys);
    }
    const QJsonObject report = sim.stop();
    EXPECT_GT(report.value("injected").toObject().value("no_reply").toInt(), 0);
    // The port error object too.
    const ToolRun missing = runHost({"--json", "--port", "/nonexistent/tty", "read", "7:0"});
    collectKeys(missing.json(), QString(), &keys);

    // Fields that only failures print came up.
    EXPECT_TRUE(keys.contains("codeMeaning") && keys.contains("outage") && keys.contains("error"));
    const QString readme = jsonSection();
    ASSERT_FALSE(readme.isEmpty());
    QStringList undocumented;
    for (const QString &key : keys) {
        if (!readme.contains('`' + key + '`'))
            undocumented << key;
    }
    undocumented.sort();
    EXPECT_TRUE(undocumented.isEmpty()) << undocumented.join(", ").toStdString();
}

} // namespace
