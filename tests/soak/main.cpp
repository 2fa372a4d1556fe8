// tarvik-soak: the long-running fault soak of the driver and its check.
#include "command_line.h"
#include "soak_options.h"
#include "soak_run.h"
#include "soak_verify.h"

#include <QtCore/QCoreApplication>

int main(int argc, char *argv[])
{
    // arguments() works only once the application object exists.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("tarvik-soak");
    QCoreApplication::setApplicationVersion(tool_options::toolVersion());
    SoakOptions options;
    const int parsed = parseSoakOptions(QCoreApplication::arguments(), &options);
    // Help or version comes back as -1 and exits with 0; a usage error keeps its 2 as the exit
    // status.
    if (parsed != 0)
        return parsed < 0 ? 0 : parsed;
    return options.command == SoakOptions::Command::Run ? runSoak(options.run)
                                                        : verifySoak(options.verify);
}
