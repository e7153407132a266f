// SPDX-License-Identifier: GPL-3.0-or-later
#include "Unit1.h"
#include "vcl/TApplication.h"

int main(int argc, char *argv[])
{
    TApplication application(argc, argv);
    try {
        application.Initialize();
        application.CreateForm(Form1);
        application.Run();
    } catch (const std::exception &error) {
        application.ShowException(error);
    }
    return 0;
}
