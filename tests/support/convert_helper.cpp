// SPDX-License-Identifier: GPL-3.0-or-later
// Runs one conversion in a process of its own, for tests that watch it from
// outside: as another user, under strace, or killed outright. Prints the
// outcome and its summary; exits 0 when the file was converted.
// Usage: wavoria_convert_helper START_DIRECTORY INPUT OUTPUT RATE
#include "conversion/Ending.h"
#include "conversion/SoxConversion.h"

#include <QCoreApplication>
#include <QMetaEnum>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() != 5) {
        std::fprintf(stderr, "usage: wavoria_convert_helper START INPUT OUTPUT RATE\n");
        return 2;
    }
    SoxConversion conversion({arguments[1], arguments[2], arguments[3], arguments[4].toInt()});
    int status = 1;
    QObject::connect(&conversion, &SoxConversion::finished, &application,
                     [&status](const ConversionResult &result) {
                         const auto name = QMetaEnum::fromType<SoxConversion::Outcome>();
                         std::printf("%s: %s\n", name.valueToKey(int(result.outcome)),
                                     qPrintable(Ending::sentence(result)));
                         // Seen as it is told, also while the program ends.
                         std::fflush(stdout);
                         status = SoxConversion::succeeded(result.outcome) ? 0 : 1;
                         QCoreApplication::quit();
                     });
    conversion.start();
    application.exec();
    return status;
}
