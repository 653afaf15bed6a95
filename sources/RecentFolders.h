#pragma once

#include <QString>

// The folder each kind of file dialog last took a file from, kept with
// QSettings, so that the next dialog of that kind starts there rather than
// in the program's own folder.
class RecentFolders {
public:
    // Kinds of files, each with its own folder.
    static const QString Layout;   // Import's layout file
    static const QString TechFile; // Import's technology file
    static const QString Export;   // Export's output file
    static const QString Flow;     // flow files, opened and saved

    // The folder to start a dialog of `kind` in: the last one used while it
    // still exists, otherwise `fallback`.
    static QString StartFolder(const QString &kind, const QString &fallback = QStringLiteral("."));
    // Remembers the folder of `chosenFile` (ignored when empty).
    static void Remember(const QString &kind, const QString &chosenFile);
};
