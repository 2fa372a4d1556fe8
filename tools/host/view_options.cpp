#include "view_options.h"

#include "option_numbers.h"
#include "usage_error.h"

void addViewOptions(QCommandLineParser *parser)
{
    parser->addOptions({
        {"max-age",
         QStringLiteral("poll: a value whose last good reply is older than this is stale, in "
                        "seconds (default %1).")
             .arg(defaultMaxAgeMs / 1000),
         "seconds"},
        {{"f", "format"},
         "poll: how words are shown: dec (default), hex, signed, bin, or two words as one 32-bit "
         "value: u32, i32, float; write: u32, i32 and float take 32-bit values, two words each.",
         "format"},
        {"word-order",
         "poll, write: the word order of u32, i32 and float: low-first (default: the first word "
         "holds the low half) or high-first.",
         "order"},
        {"csv", "poll: write one line per cycle of the read list to this CSV file.", "file"},
        {"rs485", "Switch the port into the kernel's RS-485 mode (RTS on while sending)."},
        {{"q", "quiet"}, "Leave out the settings line at the start."},
    });
}

bool takeViewOptions(const QCommandLineParser &parser, ViewOptions *view, QString *error)
{
    if (parser.isSet("max-age")) {
        // The parser of every other number option: "nan" and "inf" are no
        // number of seconds.
        double seconds = 0.0;
        if (!tool_options::parseReal(parser.value("max-age"), 0.01, 86400.0, &seconds)) {
            *error = tool_options::badValue(
                QStringLiteral("max-age"), QStringLiteral("a number of seconds from 0.01 to 86400"),
                parser.value("max-age"));
            return false;
        }
        view->maxAgeMs = qMax(10, static_cast<int>(seconds * 1000.0 + 0.5));
    }
    if (parser.isSet("format") && !parseWordFormat(parser.value("format"), &view->format.words)) {
        *error = QStringLiteral("--format: expected dec, hex, signed, bin, u32, i32 or float, not "
                                "'%1'")
                     .arg(parser.value("format"));
        return false;
    }
    if (parser.isSet("word-order") &&
        !parseWordOrder(parser.value("word-order"), &view->format.order)) {
        *error = QStringLiteral("--word-order: expected low-first or high-first, not '%1'")
                     .arg(parser.value("word-order"));
        return false;
    }
    if (parser.isSet("word-order") && !view->format.pairs()) {
        *error = QStringLiteral("--word-order applies to --format u32, i32 and float only");
        return false;
    }
    view->formatGiven = parser.isSet("format");
    view->csvPath = parser.value("csv");
    view->quiet = parser.isSet("quiet");
    return true;
}

bool variablesOf(const QList<Target> &targets, QList<VariableConfig> *variables, QString *error)
{
    QList<VariableConfig> out;
    for (const Target &t : targets) {
        VariableConfig v;
        v.name = t.variable ? t.name : t.text;
        for (const VariableConfig &seen : out) {
            if (seen.name == v.name) {
                *error = QStringLiteral("poll: '%1' is given twice").arg(v.name);
                return false;
            }
        }
        v.area = t.area;
        v.address = t.address;
        v.count = t.count;
        v.station = t.station;
        v.format = t.format;
        out.append(v);
    }
    *variables = out;
    return true;
}
