// Exit statuses of tarvik-host: one for each way a run can end, so a script
// can tell a bad line from a bad value from a bad command line. --help and
// README print the same table (exitStatusHelp).
#ifndef TARVIK_HOST_EXIT_STATUS_H
#define TARVIK_HOST_EXIT_STATUS_H

#include <sstream>
#include <string>

enum ExitStatus : int {
    // Everything asked for was done; poll: every value fresh at the end and
    // none stale at any time during the run.
    exitOk = 0,
    // Any other failure: the driver library cannot be loaded or lacks entry
    // points, an output file cannot be written.
    exitFailure = 1,
    // Usage or configuration error: bad option, target or file; nothing was
    // sent.
    exitUsage = 2,
    // The serial port could not be opened (or set up: line settings,
    // --rs485), or it was lost during the run.
    exitPort = 3,
    // poll: some variable was unread (never a good reply) or not fresh at
    // the end (stale, or showing an unconfirmed or lost write); poll
    // --once, stats, journal: not every read request of the list was
    // answered in time; read: every read was done, but some value read is no
    // longer known to be the controller's at the end.
    exitValuesNotFresh = 4,
    // read, write: some request was not done (failed, purged, refused,
    // superseded, not queued, or no answer in time).
    exitRequestFailed = 5,
    // poll: every value was fresh at the end, but some value was stale at
    // some time during the run (older than --max-age, or its station failed
    // after it was read).
    exitOutage = 6,
};

// What each status means, in README's words (README writes names of
// commands and options in backticks, --help without them): the one source
// of the table at the end of --help, which a test compares with README's.
struct ExitStatusText {
    int status;
    const char *meaning;
};

inline const ExitStatusText *exitStatusTexts(int *count)
{
    static const ExitStatusText texts[] = {
        {exitOk, "done; poll: every value fresh at the end and none stale at any time during the "
                 "run"},
        {exitFailure, "another failure: the driver library cannot be loaded or lacks entry points, "
                      "a file (--csv) cannot be written"},
        {exitUsage, "usage or configuration error; nothing was sent"},
        {exitPort, "the serial port could not be opened or set up (line settings, --rs485), or it "
                   "was lost during the run; for every command, before any other status"},
        {exitValuesNotFresh,
         "poll: some variable unread or not fresh at the end: stale (older than --max-age, its "
         "station failed since its reply, the port lost since) or showing an unconfirmed or lost "
         "write; poll --once, stats, journal: not every read request answered in time (--wait); "
         "read: every read done, but a value read stale at the end (its station failed after the "
         "reply)"},
        {exitRequestFailed, "read, write: some request was not done (failed, purged, refused, "
                            "superseded, not queued, no answer, interrupted)"},
        {exitOutage, "poll: every value fresh at the end, but some value was stale at some time "
                     "during the run: older than --max-age (the time before its first reply "
                     "included) or its station failed (dropped an exchange) after it was read; not "
                     "for --once"},
    };
    *count = int(sizeof texts / sizeof texts[0]);
    return texts;
}

// The table of exit statuses, for the end of --help: "  N  meaning", wrapped
// to 79 columns with continuation lines indented under the meaning.
inline const char *exitStatusHelp()
{
    static std::string help;
    if (!help.empty())
        return help.c_str();
    help = "\nExit statuses:\n";
    int count = 0;
    const ExitStatusText *texts = exitStatusTexts(&count);
    for (int i = 0; i < count; ++i) {
        std::string line = "  " + std::to_string(texts[i].status) + "  ";
        const std::string indent(line.size(), ' ');
        std::istringstream words(texts[i].meaning);
        std::string word;
        bool first = true;
        while (words >> word) {
            if (!first && line.size() + 1 + word.size() > 79) {
                help += line + "\n";
                line = indent;
                first = true;
            }
            line += (first ? "" : " ") + word;
            first = false;
        }
        help += line + "\n";
    }
    return help.c_str();
}

#endif
