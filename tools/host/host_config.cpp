/*
 * Loads the JSON configuration into a HostConfig and checks line settings and address spans.
 * loadHostConfig leads a Reader through the line, comInfo and variables sections in that order,
 * and the first problem ends the load with one message in the caller's error string. comInfo has
 * to come before the variables, because its station is their default and its modes decide which
 * stations and addresses they may use. The check functions after the Reader keep no state and also
 * work on values that did not come from a file.
 */
#include "host_config.h"

#include "address_text.h"
#include "area_reach.h"
#include "json_file.h"
#include "line_settings.h"
#include "option_numbers.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QSet>
#include <QtCore/QStringList>

#include <climits>

namespace
{

// Reports problems as "FILE: WHERE: FIELD: what".
class Reader
{
  public:
    // Keeps the caller's error pointer, which must not be null and must outlive the Reader, since
    // fail writes through it unchecked.
    Reader(const QString &file, QString *error) : file(file), error(error) {}

    // Returns false in every case, so that a caller can report and give up in one statement. All
    // three texts go in with one arg call, so a "%2" in a file name or a message stays as it is.
    bool fail(const QString &where, const QString &message)
    {
        *error = QStringLiteral("%1: %2%3")
                     .arg(file, where.isEmpty() ? QString() : where + ": ", message);
        return false;
    }

    // Stops at the first key that is not in known. An absent section arrives as an empty object
    // and passes.
    bool onlyKnown(const QJsonObject &object, const QStringList &known, const QString &where)
    {
        for (const QString &key : object.keys()) {
            if (!known.contains(key))
                return fail(where, QStringLiteral("unknown field \"%1\"").arg(key));
        }
        return true;
    }

    // An absent field counts as success and leaves *value alone, which is how the defaults of the
    // config structs survive. A refused field leaves *value alone too. Both limits are allowed
    // values.
    bool integer(const QJsonObject &object, const char *field, int low, int high, int *value,
                 const QString &where)
    {
        const QJsonValue v = object.value(QLatin1String(field));
        if (v.isUndefined())
            return true;
        const double d = v.toDouble();
        if (!v.isDouble() || !tool_options::wholeJsonNumber(d, low, high))
            return fail(where, QStringLiteral("field \"%1\" must be a whole number from %2 to %3")
                                   .arg(QLatin1String(field))
                                   .arg(low)
                                   .arg(high));
        *value = static_cast<int>(d);
        return true;
    }

    // Like integer, accepts an absent field without touching *value; a caller that needs the field
    // must test for it itself.
    bool text(const QJsonObject &object, const char *field, QString *value, const QString &where)
    {
        const QJsonValue v = object.value(QLatin1String(field));
        if (v.isUndefined())
            return true;
        if (!v.isString())
            return fail(where,
                        QStringLiteral("field \"%1\" must be a string").arg(QLatin1String(field)));
        *value = v.toString();
        return true;
    }

    // Takes only the JSON words true and false: 1 or "true" in quotes is refused.
    bool flag(const QJsonObject &object, const char *field, bool *value, const QString &where)
    {
        const QJsonValue v = object.value(QLatin1String(field));
        if (v.isUndefined())
            return true;
        if (!v.isBool())
            return fail(
                where,
                QStringLiteral("field \"%1\" must be true or false").arg(QLatin1String(field)));
        *value = v.toBool();
        return true;
    }

    // A variable's address: the address text of its area as a string, or in
    // areas 5..9, where a number reads the same as its text, a whole number.
    // A number in areas 0..4 is refused with both readings it could have.
    bool address(const QJsonObject &object, int area, QString *value, const QString &where)
    {
        const QJsonValue v = object.value(QLatin1String("address"));
        // The upper limit fits an int, so the conversion to int further down is exact. A negative
        // or fractional number is not whole in this sense and ends in the general message at the
        // end.
        const bool whole = v.isDouble() && tool_options::wholeJsonNumber(v.toDouble(), 0, 99999999);
        // A number is stored as decimal text, so later code meets a single form of address.
        // Whether it lies within the area is left to checkReach.
        if (whole && !tool_options::wordAndBitArea(area)) {
            *value = QString::number(qint64(v.toDouble()));
            return true;
        }
        if (whole) {
            // The message works out both readings. For 35 they are bit 35, written "23" (2 * 16 +
            // 3), and the text "35", which is bit 53 (3 * 16 + 5).
            const int n = int(v.toDouble());
            return fail(where, QStringLiteral("field \"address\" %1: in area %2 an address is "
                                              "text, a string of a decimal word and one hex "
                                              "digit of bit: bit %1 is \"%3\", while \"%1\" "
                                              "is bit %4")
                                   .arg(n)
                                   .arg(area)
                                   .arg(tool_options::addressText(area, n))
                                   .arg(tool_options::addressValue(area, QString::number(n))));
        }
        if (!v.isString() || !tool_options::isAddressText(area, v.toString())) {
            // Repeats what the file gave, so the user can find it; for a value that is neither
            // string nor number this stays empty.
            const QString given = v.isString()   ? QStringLiteral(" \"%1\"").arg(v.toString())
                                  : v.isDouble() ? QStringLiteral(" %1").arg(v.toDouble())
                                                 : QString();
            return fail(where, QStringLiteral("field \"address\"%1 is not an address of area %2 "
                                              "(%3, %4)")
                                   .arg(given)
                                   .arg(area)
                                   .arg(tool_options::addressFormText(area),
                                        tool_options::wordAndBitArea(area)
                                            ? QStringLiteral("as a string")
                                            : QStringLiteral("as a string or a whole number")));
        }
        *value = v.toString();
        return true;
    }

  private:
    QString file;
    QString *error;
};

} // namespace

bool isAddressText(int area, const QString &text)
{
    return tool_options::isAddressText(area, text);
}

int addressValue(int area, const QString &text)
{
    return tool_options::addressValue(area, text);
}

// Compares names exactly, including case. loadHostConfig refuses a name used twice, so the first
// match is the only one in a list it filled from empty. The pointer leads into variables and must
// not be kept across a change of that list.
const VariableConfig *HostConfig::variable(const QString &name) const
{
    for (const VariableConfig &v : variables) {
        if (v.name == name)
            return &v;
    }
    return nullptr;
}

// Only the upper end of the span is compared, so the caller brings an address of 0 or more and a
// count of 1 or more. The field blamed is the address when the first address is already too high,
// else the count: if 70 were the last one reachable, address 71 would be at fault itself, while
// address 70 with count 2 would blame the count. *field is written even when the result is true,
// and means something only with false.
bool checkReach(int area, int address, int count, bool relay, QString *field, QString *why)
{
    const tool_options::AreaReach r = tool_options::areaReach(area);
    // Computed in 64 bits, so that a high address plus the count cannot overflow an int. Address
    // 70 with count 2 ends at 71.
    const qint64 last = qint64(address) + count - 1;
    const QString mode = relay ? QStringLiteral("relay mode") : QStringLiteral("link mode");
    // A negative imageLast marks an area that the image does not have; this has to be settled
    // before the limits below are compared or put into words.
    if (r.imageLast < 0) {
        *field = QStringLiteral("area");
        *why = QStringLiteral("area %1 is not an area of the register image (0 to 9)").arg(area);
        return false;
    }
    *field = address > r.imageLast || address > r.lastIn(relay) ? QStringLiteral("address")
                                                                : QStringLiteral("count");
    // "word 70", "words 70..71", "bit 768 (\"480\")": the numbers of the area
    // table, with the address text where it differs from them.
    const int lastText = int(qMin<qint64>(last, INT_MAX));
    QString span = count == 1 ? QStringLiteral("%1 %2").arg(r.bits ? "bit" : "word").arg(address)
                              : QStringLiteral("%1 %2..%3").arg(r.unit()).arg(address).arg(last);
    // Only in these areas does the address text differ from the plain number, so the text is added
    // in brackets. The last address was limited to INT_MAX above because addressText takes an int.
    if (area >= 0 && area <= 4)
        span += count == 1
                    ? QStringLiteral(" (\"%1\")").arg(tool_options::addressText(area, address))
                    : QStringLiteral(" (\"%1\"..\"%2\")")
                          .arg(tool_options::addressText(area, address),
                               tool_options::addressText(area, lastText));
    const QString verb = count == 1 ? QStringLiteral("lies") : QStringLiteral("lie");
    // The image is checked before the line's reach: a span outside the image must not get the
    // advice to change to relay mode, which could not help it.
    if (last > r.imageLast) {
        *why = QStringLiteral("area %1 %2 %3 outside the register image (%4)")
                   .arg(area)
                   .arg(span, verb, tool_options::rangeText(area, 0, r.imageLast));
        return false;
    }
    if (last > r.lastIn(relay)) {
        *why = QStringLiteral("area %1 %2 %3 beyond the reach of the line in %4 (%5); relay "
                              "mode (comInfo.relayMode 1) reaches %6")
                   .arg(area)
                   .arg(span, verb, mode, tool_options::rangeText(area, 0, r.lastIn(relay)),
                        tool_options::rangeText(area, 0, r.relayLast));
        return false;
    }
    return true;
}

// path serves only the message; the file is not read again. The message has the same shape as
// those of Reader, and checkBaud's advice is widened to name the file's own field beside the
// option.
bool checkConfiguredBaud(const QString &path, const LineConfig &line, QString *error)
{
    QString why;
    if (tool_options::checkBaud(line.baud, line.customBaud, &why))
        return true;
    *error = QStringLiteral("%1: line: field \"baud\": %2")
                 .arg(path, why.replace("give --custom-baud",
                                        "give \"customBaud\": true or --custom-baud"));
    return false;
}

// Tests in a fixed order and stops at the first bad setting, so error holds one message. The port
// name is not looked at, and the reply timeout has only a lower limit here, while loadHostConfig
// also limits it to 600000 ms.
bool checkLineConfig(const LineConfig &line, QString *error)
{
    if (!tool_options::checkBaud(line.baud, line.customBaud, error) ||
        !tool_options::checkDataBits(line.dataBits, error) ||
        !tool_options::checkStopBits(line.stopBits, error))
        return false;
    if (!tool_options::parityLetter(line.parity)) {
        *error = QStringLiteral("parity must be none, even or odd");
        return false;
    }
    if (line.replyTimeoutMs < 1) {
        *error = QStringLiteral("reply timeout must be at least 1 ms");
        return false;
    }
    return true;
}

namespace
{

// A variable's "format" and "wordOrder", checked against its area and count.
bool readFormat(Reader &r, const QJsonObject &o, const QString &where, VariableConfig *v)
{
    QString text;
    if (!r.text(o, "format", &text, where))
        return false;
    // text also returns true when the field is absent, so contains decides whether there is
    // anything to parse. Without a "format" the default of ValueFormat stays.
    if (o.contains(QLatin1String("format")) && !parseWordFormat(text, &v->format.words))
        return r.fail(where, QStringLiteral("field \"format\" \"%1\" is not dec, hex, signed, "
                                            "bin, u32, i32 or float")
                                 .arg(text));
    // Two words make one value, so a count of 4 shows two values and a count of 3 would leave a
    // word over.
    if (v->format.pairs() && (v->isBitArea() || v->count % 2 != 0))
        return r.fail(where,
                      QStringLiteral("field \"format\" %1 shows two words as one value: it needs "
                                     "a word area (7..9) and an even count, not %2 %3 of area %4")
                          .arg(text)
                          .arg(v->count)
                          .arg(v->isBitArea() ? (v->count == 1 ? "bit" : "bits")
                                              : (v->count == 1 ? "word" : "words"))
                          .arg(v->area));
    // Leaving here keeps the default order. From here on the field is known to be present.
    if (!o.contains(QLatin1String("wordOrder")))
        return true;
    // Overwrites the format's text, which is no longer needed, as its messages have all been dealt
    // with.
    if (!r.text(o, "wordOrder", &text, where))
        return false;
    if (!parseWordOrder(text, &v->format.order))
        return r.fail(
            where,
            QStringLiteral("field \"wordOrder\" \"%1\" is not low-first or high-first").arg(text));
    // Tested after the spelling, so a misspelt order is reported as such even where no order is
    // allowed. Beside a one-word format the field is refused even if it names the default order.
    if (!v->format.pairs())
        return r.fail(where, QStringLiteral("field \"wordOrder\" applies to the formats u32, i32 "
                                            "and float only"));
    return true;
}

} // namespace

// Writes straight into config as it goes: after a failure config may hold part of the file and
// should be dropped. Absent fields keep what config held and variables are appended, so the
// documented defaults apply only if the caller passes a fresh HostConfig.
bool loadHostConfig(const QString &path, HostConfig *config, QString *error)
{
    Reader r(path, error);
    QJsonObject root;
    if (!tool_options::readJsonObjectFile(path, &root, error))
        return false;
    if (!r.onlyKnown(root, {"line", "comInfo", "variables"}, QString()))
        return false;

    // toObject turns a value of the wrong type into an empty object, so without this test a
    // section written as a list or a string would quietly load as all defaults.
    for (const char *section : {"line", "comInfo"}) {
        const QJsonValue v = root.value(QLatin1String(section));
        if (!v.isUndefined() && !v.isObject())
            return r.fail(QString(), QStringLiteral("\"%1\" must be an object").arg(section));
    }

    const QJsonObject line = root.value("line").toObject();
    LineConfig &l = config->line;
    if (!r.onlyKnown(
            line,
            {"port", "baud", "customBaud", "dataBits", "parity", "stopBits", "replyTimeoutMs"},
            "line") ||
        !r.text(line, "port", &l.port, "line") ||
        !r.integer(line, "baud", 1, tool_options::kHighestCustomBaud, &l.baud, "line") ||
        !r.flag(line, "customBaud", &l.customBaud, "line") ||
        !r.integer(line, "dataBits", 5, 8, &l.dataBits, "line") ||
        !r.text(line, "parity", &l.parity, "line") ||
        !r.integer(line, "stopBits", 1, 2, &l.stopBits, "line") ||
        !r.integer(line, "replyTimeoutMs", 1, 600000, &l.replyTimeoutMs, "line"))
        return false;
    if (!tool_options::parityLetter(l.parity))
        return r.fail("line", QStringLiteral("field \"parity\" must be none, even or odd"));
    // Whether line.baud is a standard rate is checked with the command line
    // (checkConfiguredBaud), which may override the rate or allow any.

    const QJsonObject com = root.value("comInfo").toObject();
    // Filled completely before the variables are read, since the loop below takes station,
    // multiStation and relayMode from it.
    ComInfoConfig &c = config->comInfo;
    if (!r.onlyKnown(com,
                     {"blockSize", "station", "retryLimit", "multiStation", "relayMode",
                      "localNode", "writeMode"},
                     "comInfo") ||
        !r.integer(com, "blockSize", 1, 127, &c.blockSize, "comInfo") ||
        !r.integer(com, "station", 0, 255, &c.station, "comInfo") ||
        !r.integer(com, "retryLimit", 0, 1000, &c.retryLimit, "comInfo") ||
        !r.integer(com, "multiStation", 0, 1, &c.multiStation, "comInfo") ||
        !r.integer(com, "relayMode", 0, 1, &c.relayMode, "comInfo") ||
        !r.integer(com, "localNode", 0, 255, &c.localNode, "comInfo") ||
        !r.integer(com, "writeMode", 0, 2, &c.writeMode, "comInfo"))
        return false;

    // An absent list is accepted and gives a configuration without variables; any other type is
    // refused, as toArray would turn it into an empty list.
    const QJsonValue vars = root.value("variables");
    if (!vars.isUndefined() && !vars.isArray())
        return r.fail(QString(), QStringLiteral("\"variables\" must be an array"));
    const QJsonArray list = vars.toArray();
    QSet<QString> names;
    for (int i = 0; i < list.size(); ++i) {
        // Until the name is known, messages count variables from 1; after that they use the name.
        QString where = QStringLiteral("variable %1").arg(i + 1);
        if (!list.at(i).isObject())
            return r.fail(where, QStringLiteral("must be an object"));
        const QJsonObject o = list.at(i).toObject();
        VariableConfig v;
        // Must be set before "station" is read below, because integer leaves the value alone when
        // the field is absent.
        v.station = c.station;
        if (!r.text(o, "name", &v.name, where))
            return false;
        if (v.name.isEmpty())
            return r.fail(where, QStringLiteral("field \"name\" is missing or empty"));
        where = QStringLiteral("variable \"%1\"").arg(v.name);
        // Keeps names unique, which the lookup by name in HostConfig::variable relies on.
        if (names.contains(v.name))
            return r.fail(where, QStringLiteral("field \"name\" is used twice"));
        names.insert(v.name);
        if (!r.onlyKnown(o, {"name", "area", "address", "count", "station", "format", "wordOrder"},
                         where))
            return false;
        // The readers accept absent fields, so a missing area would otherwise pass as area 0.
        for (const char *field : {"area", "address"}) {
            if (!o.contains(QLatin1String(field)))
                return r.fail(where, QStringLiteral("field \"%1\" is missing").arg(field));
        }
        // The order matters: the area has to be known before address runs, since the area decides
        // which notation is valid and whether a number is allowed. The || chain runs from left to
        // right and stops at the first failure.
        if (!r.integer(o, "area", 0, 9, &v.area, where) ||
            !r.integer(o, "count", 1, 4096, &v.count, where) ||
            !r.integer(o, "station", 0, 255, &v.station, where) ||
            !r.address(o, v.area, &v.address, where))
            return false;
        // The driver sends every frame to the settings record's station
        // unless it works in multi-station mode.
        if (c.multiStation == 0 && v.station != c.station)
            return r.fail(where,
                          QStringLiteral("field \"station\" %1 differs from comInfo.station %2: "
                                         "in single-station mode every frame goes to station %2; "
                                         "other stations need multi-station mode "
                                         "(comInfo.multiStation 1)")
                              .arg(v.station)
                              .arg(c.station));
        // Comes after area and count have been read, which readFormat checks the format against.
        if (!readFormat(r, o, where, &v))
            return false;
        QString field;
        QString why;
        // The address text has passed Reader::address, so it converts to a number here. checkReach
        // names the field at fault, and the message is then put in the Reader's form.
        if (!checkReach(v.area, addressValue(v.area, v.address), v.count, c.relayMode != 0, &field,
                        &why))
            return r.fail(where, QStringLiteral("field \"%1\": %2").arg(field, why));
        // Reached only when every check has passed, so no half-checked variable enters the list.
        config->variables.append(v);
    }
    return true;
}
