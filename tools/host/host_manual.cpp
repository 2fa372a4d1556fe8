/*
 * Builds the text that closes --help from tables of rows, each a term with its explanation.
 * hostHelpTail() joins them in a fixed order: address help, configuration members, value states,
 * several lines, the areas' reach and last the exit statuses. It does so on the first call and
 * keeps the result for later ones. The rows are plain words that nothing here checks against the
 * parser, so a limit or an option changed there has to be changed here by hand.
 */
#include "host_manual.h"

#include "exit_status.h"

// The left column is the member's path in the JSON file, and variables[] stands for each element
// of that array. The range of line.replyTimeoutMs, 1 to 600000, is also the one parseOneLine()
// applies to --reply-timeout, so the two change together.
QList<tool_options::ManualRow> configurationMembers()
{
    // The address row rests on the text being hexadecimal in areas 0 to 4: "14" is 1 * 16 + 4 =
    // bit 20, while "20" is 2 * 16 = bit 32. A bare JSON number 20 could mean either.
    return {
        {"line.port", "the serial port; --port overrides it, and one of the two is needed"},
        {"line.baud", "a standard baud rate unless customBaud is true (default 9600)"},
        {"line.customBaud", "true accepts a baud rate that is not a standard one (default false)"},
        {"line.dataBits", "5 to 8 (default 8)"},
        {"line.parity", "none, even or odd (default none)"},
        {"line.stopBits", "1 or 2 (default 1)"},
        {"line.replyTimeoutMs", "reply timeout per frame, 1 to 600000 ms (default 300)"},
        {"comInfo.blockSize", "block size of the settings record, 1 to 127 (default 32)"},
        {"comInfo.station",
         "the station every frame goes to in single-station mode, 0 to 255 (default 1)"},
        {"comInfo.retryLimit", "frames sent again after a failed reply, 0 to 1000 (default 2)"},
        {"comInfo.multiStation",
         "1: multi-station mode, each variable's frames go to its station (default 0)"},
        {"comInfo.relayMode",
         "1: relay frames, which reach the whole image (default 0: link mode)"},
        {"comInfo.localNode", "0 to 255 (default 1)"},
        {"comInfo.writeMode", "0 to 2 (default 2)"},
        {"variables[].name", "required: the name targets and output use, once per file"},
        {"variables[].area", "required: 0 to 9"},
        {"variables[].address",
         "required: the address text as a string (\"12A\", \"20\"); areas 5 to 9 also take a "
         "whole number, which reads the same there; in areas 0 to 4 a number is refused, since 20 "
         "could mean bit 20 (\"14\") or \"20\" (bit 32)"},
        {"variables[].count", "values from the address on, 1 to 4096 (default 1)"},
        {"variables[].station", "0 to 255 (default comInfo.station)"},
    };
}

// A value of several parts is described by its worst one: a single part never stored makes the
// whole unread, and its age is that of the oldest part. With the default of 5 s, three words read
// 1 s ago and one read 6 s ago make a stale value.
QList<tool_options::ManualRow> valueStates()
{
    return {
        {"unread", "some bit or word of it was never stored by a good reply: shown as -, never as "
                   "a number; null in JSON"},
        {"fresh", "every part is the controller's value, read or acknowledged, with no dropped "
                  "exchange of its station since, and its oldest part is no older than --max-age "
                  "(default 5 s)"},
        {"stale",
         "the controller's value once, but its oldest part is older than --max-age (reason max "
         "age), or its station dropped an exchange since it was read (reason station failed: one "
         "dropped exchange is enough, and it lasts until a good reply brings the value again), or "
         "the port was lost after its oldest part was read (reason port lost, at once, until a "
         "good reply after the port came back); the last good value is still shown"},
        {"unconfirmed write",
         "some part was set by this host and is neither acknowledged nor read back yet; the "
         "written value is shown"},
        {"write lost", "some part shows a write that was dropped or purged: the image shows a "
                       "value the controller does not have, until a good reply brings it"},
    };
}

// The option names here repeat two tables of host_options.cpp: lineOptions for what may follow a
// later --port, and targetShapingOptions for --poll-config, --format and --word-order. The
// refusals described are those of parseHostOptions().
QList<tool_options::ManualRow> severalLines()
{
    return {
        {"first part",
         "everything before the second --port: the command, the options of the whole run "
         "(--library, --once, --duration, --wait, --json, --csv, --trace, --rate, ...) and the "
         "first line's own port, configuration, line settings, --station and targets; this line "
         "works on the driver's default instance, as a run of one line does"},
        {"--port PATH",
         "every --port after the first starts a line of its own, on a driver instance and an "
         "exchange thread of its own: the options after it up to the next --port are that line's "
         "(--config, --baud, --data-bits, --parity, --stop-bits, --reply-timeout, --custom-baud, "
         "--station, --settle-ms, --quiet-chars, --rs485), and so are the targets there; any other "
         "option there is refused; from the first part a line takes only --library, --trace, "
         "--rate, --poll-config, --format and --word-order"},
        {"poll", "one table, the line (its port as given) in a column before each value and each "
                 "line's status lines named by its port; plain lines and CSV columns name each "
                 "value PORT NAME; --json prints {\"lines\": [{\"line\": PORT, \"values\": ..., "
                 "\"states\": ..., \"shown\": ..., \"stats\": ...}, ...], \"exitStatus\": N}; the "
                 "run ends in the worst status of its lines, a lost port first"},
        {"read, write", "each line's requests in turn, after a line \"line PORT:\" (every line is "
                        "open from the start; a line's requests go once those of the line before "
                        "it have ended); every line needs targets of its own; --json is refused"},
        {"stats, journal", "one line only: a second --port is refused"},
    };
}

const char *hostHelpTail()
{
    // Static because the caller gets a pointer into this array; an automatic one would be
    // destroyed on return and leave the pointer dangling.
    static QByteArray tail;
    // Text already present comes from an earlier call. It is not modified again, so pointers
    // handed out before stay valid.
    if (!tail.isEmpty())
        return tail.constData();
    QString text = tool_options::addressHelp();
    text += tool_options::manualSection(
        QStringLiteral("Configuration"),
        QStringLiteral("The --config file is JSON: {\"line\": {...}, \"comInfo\": {...}, "
                       "\"variables\": [{...}, ...]}. Every member is optional but a variable's "
                       "name, area and address; an unknown member or a key given twice is an "
                       "error."),
        configurationMembers(), 20);
    text += tool_options::manualSection(
        QStringLiteral("Value states"),
        QStringLiteral("Every value poll shows has a state; read and write say the same of their "
                       "ranges at the end (\"image: write lost\")."),
        valueStates(), 17);
    // The limit of 8 lines is typed out in this text, while parseHostOptions() tests maxHostLines.
    text += tool_options::manualSection(
        QStringLiteral("Several lines"),
        QStringLiteral("Several lines at once: tarvik-host poll --once --port /dev/ttyS1 -c "
                       "boiler.json --port /dev/ttyS2 -c pumps.json polls two controllers, one per "
                       "port. Two lines may not share a port; at most 8 lines."),
        severalLines(), 16);
    text += tool_options::areaReachHelp();
    tail = text.toUtf8() + exitStatusHelp();
    return tail.constData();
}
