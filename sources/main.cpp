#include "Logger.h"
#include "MainWindow.h"
#include "Startup.h"

#include <QApplication>

int main(int, char **)
{
    const QString programDir = ProgramDirectory();
    RegisterResourceFile(programDir);
    ExtendLibraryPaths(programDir);

    // Nothing on the command line reaches the framework: the program takes
    // no arguments.
    int argc = 0;
    auto *app = new QApplication(argc, nullptr);
    auto *logger = new Logger;

    // Deletes itself when closed, before the event loop returns.
    auto *window = new MainWindow(logger);

    // The layout library binding is created here, after the window, so that
    // its messages follow the banner and the module scan.

    window->show();
    const int result = app->exec();

    // The layout library binding is released here, before the logger.

    delete logger;
    delete app;
    return result;
}
