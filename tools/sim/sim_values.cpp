/*
 * Reads start values, counters and toggles from option text or a JSON file, and puts them into a
 * ControllerModel or into the lists that tick() walks. Option text and file members share the same
 * helpers, and the model's own address functions decide whether an area and address fit. Loading
 * writes to the model as it goes, so entries before a failing one stay in place.
 */
#include "sim_values.h"

#include "address_text.h"
#include "json_file.h"
#include "option_numbers.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QStringList>

namespace
{

// Areas and addresses: decimal or 0x hex, whole, and small enough that no
// arithmetic on them overflows (the memory checks then refuse them).
bool parseNumber(const QString &text, int *value)
{
    // At the limit a word address doubles to 33554430, far below the largest int, so adding an
    // area base cannot overflow.
    return tool_options::parseWhole(text, 0, 0xFFFFFF, value);
}

// The same for a JSON number: 1.7 or 1e20 is no address.
bool jsonNumber(const QJsonValue &v, int *value)
{
    if (!v.isDouble() || !tool_options::wholeJsonNumber(v.toDouble(), 0, 0xFFFFFF))
        return false;
    *value = int(v.toDouble());
    return true;
}

// An address of the values file: the address text of the area as a string
// ("20" in area 0 is bit 32), or a whole number, read as the plain bit or
// word number (20 in area 0 is bit 20, "14"), as files written before the
// text was taken still say.
bool jsonAddress(int area, const QJsonValue &v, int *value)
{
    // The text is read in the notation of its area, so the area must be known before this is
    // called. A negative result means the text was refused.
    if (v.isString()) {
        *value = tool_options::addressValue(area, v.toString());
        return *value >= 0;
    }
    return jsonNumber(v, value);
}

bool liveFits(const LiveValue &value, bool word)
{
    // The address functions return -1 both for an area of the wrong kind and for an address
    // outside the memory, so one comparison covers both. Word 63 of area 7 starts at 0x80 + 126 =
    // 0xFE and fits; word 64 would start at 0x100.
    return word ? ControllerModel::wordByteAddress(value.area, value.address) >= 0
                : ControllerModel::bitByteAddress(value.area, value.address) >= 0;
}

bool setBytesFromHex(int address, const QString &hex, ControllerModel &model)
{
    if (hex.isEmpty() || hex.size() % 2 != 0)
        return false;
    // fromHex passes over characters it does not know instead of failing: without this loop "12zz"
    // would store the single byte 0x12.
    for (const QChar c : hex) {
        if (!c.isDigit() && !QStringLiteral("abcdefABCDEF").contains(c))
            return false;
    }
    // setBytes stores all or nothing: two bytes at 0xFF do not fit, and the call then returns
    // false with the memory unchanged.
    return model.setBytes(address, QByteArray::fromHex(hex.toLatin1()));
}

// Reads {"area", "address", "values"?} entries of one JSON array.
bool readEntries(const QJsonValue &member, const QString &where, bool wantValues,
                 QList<QPair<LiveValue, QJsonArray>> *entries, QString *error)
{
    // An absent member counts as an empty list. An explicit null is not undefined and fails the
    // array test below.
    if (member.isUndefined())
        return true;
    if (!member.isArray()) {
        *error = QStringLiteral("%1: must be an array").arg(where);
        return false;
    }
    const QJsonArray array = member.toArray();
    for (int i = 0; i < array.size(); ++i) {
        const QString at = QStringLiteral("%1[%2]").arg(where).arg(i);
        // An entry that is no object becomes an empty one here, so it fails below for want of an
        // area.
        const QJsonObject entry = array.at(i).toObject();
        LiveValue value;
        if (!jsonNumber(entry.value("area"), &value.area) ||
            !jsonAddress(value.area, entry.value("address"), &value.address)) {
            *error = QStringLiteral("%1: needs whole numbers \"area\" and \"address\", or "
                                    "\"address\" as a string in the area's notation (%2)")
                         .arg(at, tool_options::addressFormText(value.area));
            return false;
        }
        const QJsonValue values = entry.value("values");
        if (wantValues && !values.isArray()) {
            *error = QStringLiteral("%1: needs an array \"values\"").arg(at);
            return false;
        }
        // Without wantValues a missing "values" turns into an empty array, and one that is present
        // is not checked.
        entries->append({value, values.toArray()});
    }
    return true;
}

} // namespace

void LiveValues::tick(ControllerModel &model) const
{
    // The cast wraps a counter from 65535 to 0. Entries are read and written in turn, so those
    // that share memory see each other's changes: word 0 of area 7 and bit 0 of area 1 both lie in
    // byte 0x80, and a counter that goes from 0 to 1 there is set back to 0 by the toggle in the
    // same tick.
    for (const LiveValue &counter : counters)
        model.setWord(counter.area, counter.address,
                      static_cast<quint16>(model.word(counter.area, counter.address) + 1));
    for (const LiveValue &toggle : toggles)
        model.setBit(toggle.area, toggle.address, !model.bit(toggle.area, toggle.address));
}

bool applySet(const QString &text, ControllerModel &model, QString *error)
{
    const int eq = text.indexOf('=');
    int address = -1;
    // eq <= 0 covers a missing '=' as well as an empty address. parseNumber lets through values up
    // to 0xFFFFFF, so the memory limit is tested here.
    if (eq <= 0 || !parseNumber(text.left(eq), &address) || address < 0 ||
        address >= ControllerModel::memorySize) {
        *error = QStringLiteral("--set %1: expected ADDR=HEXBYTES with ADDR 0x00..0xFF").arg(text);
        return false;
    }
    // Bytes are stored in the order written: 0x80=3412 puts 0x34 at 0x80 and 0x12 at 0x81, which
    // word 0 of area 7, low byte first, reads as 0x1234.
    if (!setBytesFromHex(address, text.mid(eq + 1), model)) {
        *error =
            QStringLiteral("--set %1: HEXBYTES must be pairs of hex digits that fit below 0x100")
                .arg(text);
        return false;
    }
    return true;
}

bool parseLiveValue(const QString &text, bool word, LiveValue *value, QString *error)
{
    const QStringList parts = text.split(':');
    const char *option = word ? "--counter" : "--toggle";
    // The order of these tests matters: the area must be parsed before addressValue uses it, and
    // liveFits is reached only with an address that is not negative. On failure *value may be half
    // filled in.
    if (parts.size() != 2 || !tool_options::parseWhole(parts.at(0), 0, 9, &value->area) ||
        (value->address = tool_options::addressValue(value->area, parts.at(1))) < 0 ||
        !liveFits(*value, word)) {
        *error = QStringLiteral("%1 %2: expected AREA:ADDRESS of a %3 inside the memory, the "
                                "address as the host writes it (%4)")
                     .arg(QLatin1String(option), text,
                          word ? QStringLiteral("word area 7..9") : QStringLiteral("bit area 0..6"),
                          word ? QStringLiteral("7:5 is word 5")
                               : QStringLiteral("0:20 is bit 32, 0:14 bit 20, 5:12 bit 12"));
        return false;
    }
    return true;
}

QString liveValueText(const LiveValue &value)
{
    return QStringLiteral("%1:%2")
        .arg(value.area)
        .arg(tool_options::addressWithNumber(value.area, value.address));
}

bool loadValueFile(const QString &path, ControllerModel &model, LiveValues &live, QString *error)
{
    QJsonObject root;
    if (!tool_options::readJsonObjectFile(path, &root, error))
        return false;
    static const QStringList known = {"bytes", "words", "bits", "counters", "toggles"};
    // Names are checked before anything is stored, so a misspelt member such as "counter" is
    // reported instead of being ignored, and the model is still unchanged.
    for (const QString &key : root.keys()) {
        if (!known.contains(key)) {
            *error = QStringLiteral("%1: unknown member \"%2\"").arg(path, key);
            return false;
        }
    }

    if (root.contains("bytes") && !root.value("bytes").isObject()) {
        *error = QStringLiteral("%1: bytes: must be an object of \"ADDR\": \"HEXBYTES\"").arg(path);
        return false;
    }
    const QJsonObject bytes = root.value("bytes").toObject();
    for (auto it = bytes.begin(); it != bytes.end(); ++it) {
        QString message;
        // Joining key and value with '=' sends them through the same checks as --set. A value that
        // is not a string becomes empty text, which is refused. The message made for --set is
        // dropped for one that names the file and member.
        if (!applySet(it.key() + '=' + it.value().toString(), model, &message)) {
            *error = QStringLiteral("%1: bytes.%2: expected a byte address and a string of hex "
                                    "byte pairs that fit below 0x100")
                         .arg(path, it.key());
            return false;
        }
    }

    // Words are stored after bytes, and bits after words, so where areas overlap the later kind
    // wins.
    for (const bool word : {true, false}) {
        const QString member = word ? QStringLiteral("words") : QStringLiteral("bits");
        QList<QPair<LiveValue, QJsonArray>> entries;
        if (!readEntries(root.value(member), path + ": " + member, true, &entries, error))
            return false;
        for (int i = 0; i < entries.size(); ++i) {
            const LiveValue start = entries.at(i).first;
            const QJsonArray values = entries.at(i).second;
            // With "area": 7, "address": 10 and "values": [1500, 20], words 10 and 11 are set,
            // bytes 0x94 to 0x97. An empty array stores nothing, and its start address is then not
            // checked against the memory.
            for (int k = 0; k < values.size(); ++k) {
                const LiveValue at{start.area, start.address + k};
                // A word takes 0..65535, a bit 0 or 1: nothing is cut to fit.
                const double v = values.at(k).toDouble(-1.0);
                // The store comes last in the chain, so a refused value writes nothing, and the
                // cast to quint16 is reached only once the range is known: 70000 stops at the
                // range test.
                const bool ok = liveFits(at, word) && values.at(k).isDouble() &&
                                tool_options::wholeJsonNumber(v, 0, word ? 0xFFFF : 1) &&
                                (word ? model.setWord(at.area, at.address, static_cast<quint16>(v))
                                      : model.setBit(at.area, at.address, v != 0.0));
                if (!ok) {
                    *error = QStringLiteral("%1: %2[%3].values[%4]: not a number, or beyond the "
                                            "memory of %5 area %6 (a value is %7)")
                                 .arg(path, member)
                                 .arg(i)
                                 .arg(k)
                                 .arg(word ? QStringLiteral("word") : QStringLiteral("bit"))
                                 .arg(start.area)
                                 .arg(word ? QStringLiteral("a whole number 0..65535")
                                           : QStringLiteral("0 or 1"));
                    return false;
                }
            }
        }
    }

    for (const bool word : {true, false}) {
        const QString member = word ? QStringLiteral("counters") : QStringLiteral("toggles");
        QList<QPair<LiveValue, QJsonArray>> entries;
        if (!readEntries(root.value(member), path + ": " + member, false, &entries, error))
            return false;
        for (int i = 0; i < entries.size(); ++i) {
            // tick() does not look at what setWord and setBit return, so an entry that does not
            // fit has to be stopped before it joins a list.
            if (!liveFits(entries.at(i).first, word)) {
                *error = QStringLiteral("%1: %2[%3]: not a %4 inside the memory")
                             .arg(path, member)
                             .arg(i)
                             .arg(word ? QStringLiteral("word of area 7..9")
                                       : QStringLiteral("bit of area 0..6"));
                return false;
            }
            (word ? live.counters : live.toggles).append(entries.at(i).first);
        }
    }
    return true;
}
