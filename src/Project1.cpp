// SPDX-License-Identifier: GPL-3.0-or-later
#include "Unit1.h"
#include "WavoriaConfig.h"
#include "vcl/TApplication.h"

int main(int argc, char *argv[])
{
    TApplication application(argc, argv);
    application.setApplicationVersion(QStringLiteral(WAVORIA_VERSION));
    // Lets Wayland compositors and docks match the window to the installed entry.
    application.setDesktopFileName(QStringLiteral("org.wavoria.wavoria"));
    try {
        application.Initialize();
        application.SetTitle(QStringLiteral("Wavoria"));
        application.CreateForm(Form1);
        application.Run();
    } catch (const std::exception &error) {
        application.ShowException(error);
    }
    return 0;
}
