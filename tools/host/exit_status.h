// Exit statuses of tarvik-host: one for each way a run can end, so a script
// can tell a bad line from a bad value from a bad command line. --help and
// README print the same table (exitStatusHelp).
#ifndef TARVIK_HOST_EXIT_STATUS_H
#define TARVIK_HOST_EXIT_STATUS_H

enum ExitStatus : int {
    // Everything asked for was done; poll: every value fresh at the end and
    // no outage longer than --max-age on the way.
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
    // poll: some variable was unread (never a good reply) or stale at the
    // end; poll --once, stats, journal: not every read request of the list
    // was answered in time.
    exitValuesNotFresh = 4,
    // read, write: some request was not done (failed, purged, refused,
    // superseded, not queued, or no answer in time).
    exitRequestFailed = 5,
    // poll: every value was fresh at the end, but on the way the line went
    // without a good reply for longer than --max-age.
    exitOutage = 6,
};

// The table of exit statuses, for the end of --help.
inline const char *exitStatusHelp()
{
    return "\nExit statuses:\n"
           "  0  done; poll: every value fresh at the end, no outage on the way\n"
           "  1  other failure: the driver library cannot be loaded, a file cannot be written\n"
           "  2  usage or configuration error (nothing was sent)\n"
           "  3  the serial port could not be opened or set up, or was lost during the run\n"
           "  4  poll: some variable unread or stale at the end; poll --once, stats,\n"
           "     journal: not every read request answered in time\n"
           "  5  read, write: some request was not done (failed, purged, refused, no answer)\n"
           "  6  poll: values fresh at the end, but the line went without a good reply\n"
           "     for longer than --max-age during the run\n";
}

#endif
