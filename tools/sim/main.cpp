// tarvik-sim: the controller model behind a serial line.
#include "command_line.h"
#include "line_endpoint.h"
#include "signal_watch.h"
#include "sim_options.h"
#include "simulator.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QJsonDocument>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("tarvik-sim");
    QCoreApplication::setApplicationVersion(tool_options::toolVersion());

    ControllerModel model;
    SimOptions options;
    const int parsed = parseSimOptions(QCoreApplication::arguments(), model, &options);
    // -1 means help or version was shown, which is a success for the shell; a positive value is
    // the exit status itself.
    if (parsed != 0)
        return parsed < 0 ? 0 : parsed;

    LineEndpoint line;
    QString error;
    const bool opened = options.device.isEmpty()
                            ? line.openPty(options.line, &error)
                            : line.openDevice(options.device, options.line, &error);
    if (!opened) {
        std::fprintf(stderr, "tarvik-sim: %s\n", error.toLocal8Bit().constData());
        return 1;
    }
    if (!line.warning().isEmpty())
        std::fprintf(stderr, "tarvik-sim: note: %s\n", line.warning().toLocal8Bit().constData());

    // The handlers are in place before the "serving on" line appears, so a script that waits for
    // that line can send SIGTERM at once and still get the report.
    SignalWatch signalWatch;
    if (!signalWatch.install()) {
        std::fprintf(stderr, "tarvik-sim: cannot watch for signals\n");
        return 1;
    }

    // Declared after line, so it is destroyed first and its notifier is gone before the descriptor
    // is closed.
    Simulator simulator(model, line, options.behaviour);
    simulator.start();
    std::printf("tarvik-sim: serving on %s\n", line.path().toLocal8Bit().constData());
    // A piped stdout is block-buffered; without the flush a waiting host would not see the path.
    std::fflush(stdout);

    app.exec();

    const QByteArray report = QJsonDocument(simulator.report()).toJson(QJsonDocument::Compact);
    std::printf("%s\n", report.constData());
    std::fflush(stdout);
    return simulator.lineFailed() ? 1 : 0;
}
