#include "Unit1.h"
#include "vcl/TApplication.h"

int main(int argc, char *argv[])
{
    TApplication application(argc, argv);
    try {
        Application()->Initialize();
        Application()->SetTitle(QStringLiteral("Wavoria"));
        Application()->CreateForm(Form1);
        Application()->Run();
    } catch (const std::exception &error) {
        Application()->ShowException(error);
    }
    return 0;
}
