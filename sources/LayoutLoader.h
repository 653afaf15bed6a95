#pragma once

// The program's one way into the layout library, which it loads at run time
// (nothing links against it). A missing library or export is reported once
// at start-up; after that the operations report and do nothing, so the
// program runs on without it.

#include "LayoutLibraryApi.h"

#include <QLibrary>
#include <QString>

#include <functional>

class BasicLogger;
struct Layout;

// The layout library's file, next to the program; also its name in messages.
extern const QString LayoutLibraryFileName;

class LayoutLoader {
public:
    // Loads the library from `libraryDirectory` (the program's folder when
    // empty) and looks up its five exports, then the optional sixth and
    // seventh, WriteLayoutToFile and ReadLayoutFromFileWithProgress, whose
    // absence is no error.
    explicit LayoutLoader(BasicLogger *logger, const QString &libraryDirectory = QString());

    // Reads the file into the caller's layout; the caller judges success
    // from the layout's fileName, and finds the reason of a failure in
    // lastReadFailure.
    void CreateLayoutFromFile(const QString &fileName, Layout *layout);
    // Deep-copies `source` into `destination`; the caller judges success
    // from the destination's libraries.
    void CopyLayout(Layout *source, Layout *destination);
    // Read and copy as above, but on a worker thread while the window waits
    // and, for long work, shows a progress dialog (BackgroundWork); the
    // same messages when the library cannot be used. False when the user
    // cancelled. A cancelled read leaves nothing of the file in `layout`
    // when the library reads with progress; otherwise, and for a copy, the
    // work could not stop early and the caller releases what it made.
    bool ReadLayoutInBackground(const QString &fileName, Layout *layout);
    bool CopyLayoutInBackground(const QString &itemName, Layout *source, Layout *destination);
    // The library's geometric operations, on a worker as the copy; false
    // with `problem` set when the library lacks them or they fail (the
    // layout is then to be dropped), or when the user cancelled (problem
    // empty; the work ran to its end).
    bool HealInBackground(const QString &itemName, Layout *layout, const HealRequest &request,
                          HealPairReport *reports, QString *problem);
    bool FlattenInBackground(const QString &itemName, Layout *layout, const FlattenRequest &request, QString *problem);
    bool BooleanInBackground(const QString &itemName, Layout *layout, const BooleanRequest &request,
                             HealPairReport *reports, QString *problem);
    bool SizeInBackground(const QString &itemName, Layout *layout, const SizeRequest &request, HealPairReport *report,
                          QString *problem);
    // The new layout of the differences (released with DeleteLayout), or
    // null with `problem` set (empty: cancelled).
    Layout *CompareInBackground(const QString &itemName, const Layout *a, const Layout *b, int maxPoints, QString *problem);
    // Whether the loaded library can write layouts.
    bool CanWriteLayout() const;
    // Writes `layout` as a GDSII stream file through the library. False
    // when the write fails (reported by the caller) or cannot be made (the
    // library is not loaded or cannot write: an error is logged here).
    bool WriteLayoutToFile(const QString &fileName, Layout *layout);

    BasicLogger *logger;
    QLibrary library;
    CreateLayoutFromFileFunction func_CreateLayout;
    ReadLayoutFromFileFunction func_ReadLayout;
    ClearLayoutFunction func_ClearLayout;
    CopyLayoutFunction func_CopyLayout;
    FreeLayoutFunction func_FreeLayout;
    // Null when the library has no writer; only writing is then unavailable.
    WriteLayoutToFileFunction func_WriteLayout;
    // Null when the library cannot report progress; reads then show only
    // the time elapsed, and a cancel waits for the read's end.
    ReadLayoutFromFileWithProgressFunction func_ReadLayoutWithProgress;
    // Null when the library cannot tell why a read failed.
    DescribeLastReadFailureFunction func_DescribeLastReadFailure;
    // Null when the library has no geometric operations.
    HealLayoutFunction func_HealLayout = nullptr;
    FlattenLayoutFunction func_FlattenLayout = nullptr;
    CutLayoutFunction func_CutLayout = nullptr;
    BooleanLayoutFunction func_BooleanLayout = nullptr;
    SizeLayoutFunction func_SizeLayout = nullptr;
    CompareLayoutsFunction func_CompareLayouts = nullptr;
    // Why the last read through this loader failed, as the library says
    // (empty when it succeeded or the library cannot tell).
    QString lastReadFailure;

private:
    // Runs `operation` (true: done; else it set the reason) on a worker as
    // the copy; `can` tells whether the library has it, `what` names it in
    // "the layout library … cannot <what>".
    bool Operate(bool can, const char *what, const QString &title, const QString &text,
                 const std::function<bool(std::wstring *reason)> &operation, QString *problem);
    // The library's reason for the last read on the calling thread.
    QString TakeReadFailure() const;
};

// Logged when a layout is to be written but the library has no writer.
QString LayoutWritingUnavailableMessage();

// The one loader, created at start-up after the main window and destroyed
// after the event loop; null outside that span.
extern LayoutLoader *layoutLoader;

// Creates the loader unless one exists (then warns and keeps it).
void CreateLayoutLoader(BasicLogger *logger, const QString &libraryDirectory = QString());
// Unloads the library and destroys the loader, if there is one.
void DestroyLayoutLoader();
