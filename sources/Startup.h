#pragma once

// Start-up steps that run before the application object exists.

#include <QString>

// The folder of the running executable, found without an application
// object; empty if the system does not tell.
QString ProgramDirectory();

// Registers "Quenlo.rcc" from the program's folder, or else from the working
// directory, and returns the path registered (empty when none). A missing
// file is not an error: the images are then empty.
QString RegisterResourceFile(const QString &programDir);

// Appends the program's folder and its "plugins" and "platforms" folders to
// the framework's library paths, so that plug-ins shipped next to the
// program are found from any working directory.
void ExtendLibraryPaths(const QString &programDir);
