// SPDX-License-Identifier: GPL-3.0-or-later
#include "Unit1.h"
#include "Wavoria.h"
#include "vcl/TApplication.h"

// Starts the program: PrepareStart runs before TApplication exists, and its refusal ends the
// program with exit code 1. A std::exception thrown inside the try block is shown.
int main(int argc, char *argv[])
{
    if (!Wavoria::PrepareStart())
        return 1;
    TApplication application(argc, argv);
    try {
        application.Initialize();
        Wavoria::Identify(application);
        application.SetTitle(QStringLiteral("Wavoria"));
        application.CreateForm(Form1);
        application.Run();
    } catch (const std::exception &error) {
        application.ShowException(error);
    }
    return 0;
}
