// Command line of tarvik-soak.
//
//   tarvik-soak run --port PATH [--exchanges N] [--output FILE] ...
//                   [--second-port PATH --second-output FILE]
//   tarvik-soak verify --soak FILE --sim FILE [--faults a,b] [--min-exchanges N]
//                      [--max-rss-growth-kb N]
#ifndef TARVIK_SOAK_SOAK_OPTIONS_H
#define TARVIK_SOAK_SOAK_OPTIONS_H

#include <QtCore/QString>
#include <QtCore/QStringList>

struct RunOptions {
    QString port;
    QString output; // empty: stdout
    // A second line at the same time, on its own driver instance, with
    // its own report (needed with it); empty: one line.
    QString secondPort;
    QString secondOutput;
    int exchanges = 3000; // ended exchanges before the writes stop
    int baud = 115200;
    int replyTimeoutMs = 40; // per frame
    int settleMs = -1;       // quiet time after a reply that was not good; -1: the reply timeout
    int writeIntervalMs = 4; // per writer thread
    int onceIntervalMs = 25;
    int settleSeconds = 120; // longest wait for the queues and the clean cycle
    bool multiStation = false;
    bool relay = false;
    unsigned seed = 1;
};

struct VerifyOptions {
    QString soak;
    QString sim;
    QStringList faults; // fault kinds that must have been injected
    int minExchanges = 0;
    long maxRssGrowthKb = 8192;
};

struct SoakOptions {
    enum class Command { Run, Verify } command = Command::Run;
    RunOptions run;
    VerifyOptions verify;
};

// 0: parsed; 2: usage error (printed); -1: help or version printed.
int parseSoakOptions(const QStringList &arguments, SoakOptions *options);

#endif
