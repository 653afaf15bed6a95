#include "LayoutLoader.h"
#include "Logger.h"
#include "MainWindow.h"
#include "Startup.h"

#include <QApplication>
#include <QResource>

int main(int, char **)
{
    const QString programDir = ProgramDirectory();
    const QString resourceFile = RegisterResourceFile(programDir);
    ExtendLibraryPaths(programDir);

    // Nothing on the command line reaches the framework: the program takes
    // no arguments.
    int argc = 0;
    auto *app = new QApplication(argc, nullptr);
    auto *logger = new Logger;

    // Deletes itself when closed, before the event loop returns.
    auto *window = new MainWindow(logger);

    // After the window, so that the loader's messages follow the banner and
    // the module scan in the console.
    CreateLayoutLoader(logger);

    window->show();
    const int result = app->exec();

    DestroyLayoutLoader();

    delete logger;
    delete app;
    // Registered resources are kept by the framework until unregistered.
    if (!resourceFile.isEmpty())
        QResource::unregisterResource(resourceFile);
    return result;
}
