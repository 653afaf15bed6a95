/*
 * Loads the layout library at run time, looks up its functions by name and wraps them for the
 * program. CreateLayoutLoader comes first, then calls through `layoutLoader`, and
 * DestroyLayoutLoader last. Five functions are required, and without them the library is unloaded
 * again; the others may be missing and are tested where they are used. Some calls run on the
 * calling thread, others through BackgroundWork, and Operate is the common path of healing,
 * flattening, combining, sizing and comparing.
 */
#include "LayoutLoader.h"

#include "BackgroundWork.h"
#include "BasicLogger.h"
#include "Layout.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

const QString LayoutLibraryFileName = QStringLiteral("libQuenlo_DLL_Layout.so");

// Null before CreateLayoutLoader and after DestroyLayoutLoader. Being set does not mean that the
// library was loaded.
LayoutLoader *layoutLoader = nullptr;

namespace {

// Nothing checks the signature behind the cast: the type of `field` must match the function that
// the library exports under this name.
template <class Function> bool LookUp(QLibrary &library, const char *symbol, Function &field)
{
    field = reinterpret_cast<Function>(library.resolve(symbol));
    return field != nullptr;
}

} // namespace

// A failure here is only logged. The object stays usable, and its methods find the library not
// loaded and say so.
LayoutLoader::LayoutLoader(BasicLogger *logger, const QString &libraryDirectory)
    : logger(logger),
      func_CreateLayout(nullptr),
      func_ReadLayout(nullptr),
      func_ClearLayout(nullptr),
      func_CopyLayout(nullptr),
      func_FreeLayout(nullptr),
      func_WriteLayout(nullptr),
      func_ReadLayoutWithProgress(nullptr),
      func_DescribeLastReadFailure(nullptr)
{
    // A bare name would be searched only in the system folders, never next
    // to the program, so the program's folder is named explicitly.
    const QString directory =
        libraryDirectory.isEmpty() ? QCoreApplication::applicationDirPath() : libraryDirectory;
    library.setFileName(QDir(directory).filePath(LayoutLibraryFileName));
    if (!library.load()) {
        logger->LogError(QStringLiteral("\tCan't load library '%1'").arg(LayoutLibraryFileName));
        return;
    }
    // The chain stops at the first function not found, so the message names that one and the later
    // fields are not looked up.
    const QString missing =
        !LookUp(library, "CreateLayoutFromFile", func_CreateLayout) ? QStringLiteral("function to create layout.")
        : !LookUp(library, "ReadLayoutFromFile", func_ReadLayout)   ? QStringLiteral("function to load layout.")
        : !LookUp(library, "ClearLayout", func_ClearLayout)         ? QStringLiteral("function to clear layout.")
        : !LookUp(library, "CopyLayout", func_CopyLayout)           ? QStringLiteral("function to copy layout.")
        : !LookUp(library, "FreeLayout", func_FreeLayout)           ? QStringLiteral("functions to free layout.")
                                                                    : QString();
    if (!missing.isEmpty()) {
        logger->LogError(
            QStringLiteral("\tLibrary '%1' does not contain required %2").arg(LayoutLibraryFileName, missing));
        // Fields found before the missing one still hold addresses into the unloaded library, so
        // the methods must ask isLoaded() before they trust a pointer.
        library.unload();
        return;
    }
    // The result is ignored for these: a missing function leaves its field null, and only the
    // feature that needs it is unavailable.
    LookUp(library, "WriteLayoutToFile", func_WriteLayout);
    LookUp(library, "ReadLayoutFromFileWithProgress", func_ReadLayoutWithProgress);
    LookUp(library, "DescribeLastReadFailure", func_DescribeLastReadFailure);
    LookUp(library, "HealLayout", func_HealLayout);
    LookUp(library, "FlattenLayout", func_FlattenLayout);
    LookUp(library, "CutLayout", func_CutLayout);
    LookUp(library, "BooleanLayout", func_BooleanLayout);
    LookUp(library, "SizeLayout", func_SizeLayout);
    LookUp(library, "CompareLayouts", func_CompareLayouts);
}

QString LayoutLoader::TakeReadFailure() const
{
    // The library keeps the reason per thread: asked on the reading thread.
    if (!func_DescribeLastReadFailure)
        return QString();
    std::wstring reason;
    func_DescribeLastReadFailure(&reason);
    return QString::fromStdWString(reason);
}

// Reads into the layout that the caller passes, on the calling thread, which waits for it. Nothing
// is returned; the library's reason for a failure is left in lastReadFailure.
void LayoutLoader::CreateLayoutFromFile(const QString &fileName, Layout *layout)
{
    if (!library.isLoaded()) {
        logger->LogError(
            QStringLiteral("%1 is not loaded but 'CreateLayoutFromFile' function called.").arg(LayoutLibraryFileName));
        return;
    }
    if (!func_ReadLayout) {
        logger->LogError(QStringLiteral("func_ReadLayout is NULL but 'CreateLayoutFromFile' function called."));
        return;
    }
    func_ReadLayout(fileName.toStdWString(), layout);
    lastReadFailure = TakeReadFailure();
}

void LayoutLoader::CopyLayout(Layout *source, Layout *destination)
{
    if (!library.isLoaded()) {
        logger->LogError(QStringLiteral("%1 is not loaded but 'CopyLayout' function called.").arg(LayoutLibraryFileName));
        return;
    }
    if (!func_CopyLayout) {
        logger->LogError(QStringLiteral("func_CopyLayout is NULL but 'CopyLayout' function called."));
        return;
    }
    func_CopyLayout(source, destination);
}

// Answers whether the work ran to its end, not whether the file could be read: without the library
// it logs the error and answers true as well. A failed read has to be told from lastReadFailure.
bool LayoutLoader::ReadLayoutInBackground(const QString &fileName, Layout *layout)
{
    if (!library.isLoaded()) {
        logger->LogError(
            QStringLiteral("%1 is not loaded but 'CreateLayoutFromFile' function called.").arg(LayoutLibraryFileName));
        return true;
    }
    if (!func_ReadLayout) {
        logger->LogError(QStringLiteral("func_ReadLayout is NULL but 'CreateLayoutFromFile' function called."));
        return true;
    }
    BackgroundWork work(QCoreApplication::translate("LayoutLoader", "Reading Layout"),
                        QCoreApplication::translate("LayoutLoader", "Reading '%1'…").arg(QFileInfo(fileName).fileName()));
    const std::wstring name = fileName.toStdWString();
    // Cleared first, so the reason of an earlier read is not seen while this one runs.
    lastReadFailure.clear();
    // The work fills this local, and the member is set from it only after Run, back on the calling
    // thread. The lambda holds locals by reference, so it must have ended by the time Run returns.
    QString failure;
    const bool finished = work.Run([&] {
        // A library without the progress function still reads the file, just without reporting how
        // far it is.
        if (func_ReadLayoutWithProgress)
            func_ReadLayoutWithProgress(name, layout, &BackgroundWork::ReportProgressTo, &work);
        else
            func_ReadLayout(name, layout);
        failure = TakeReadFailure();
    });
    lastReadFailure = failure;
    return finished;
}

// Like ReadLayoutInBackground, true covers the case where nothing was copied because the library
// or its function is missing; false only says that the work did not run to its end.
bool LayoutLoader::CopyLayoutInBackground(const QString &itemName, Layout *source, Layout *destination)
{
    if (!library.isLoaded()) {
        logger->LogError(QStringLiteral("%1 is not loaded but 'CopyLayout' function called.").arg(LayoutLibraryFileName));
        return true;
    }
    if (!func_CopyLayout) {
        logger->LogError(QStringLiteral("func_CopyLayout is NULL but 'CopyLayout' function called."));
        return true;
    }
    BackgroundWork work(QCoreApplication::translate("LayoutLoader", "Copying Layout"),
                        QCoreApplication::translate("LayoutLoader", "Copying layout for '%1'…").arg(itemName));
    return work.Run([&] { func_CopyLayout(source, destination); });
}

// Runs one library operation in the background, after checking that it exists. `problem` must not
// be null. There are three ways to get false: the operation is unavailable, it failed and gave its
// reason, or it succeeded but Run did not report reaching the end, in which case `problem` stays
// empty.
bool LayoutLoader::Operate(bool can, const char *what, const QString &title, const QString &text,
                           const std::function<bool(std::wstring *reason)> &operation, QString *problem)
{
    problem->clear();
    if (!library.isLoaded() || !can) {
        *problem = QStringLiteral("the layout library %1 cannot %2").arg(LayoutLibraryFileName, QLatin1String(what));
        return false;
    }
    bool done = false;
    std::wstring reason;
    BackgroundWork work(title, text);
    // `done` is the operation's own result and `ranToEnd` that of the background work; both are
    // needed for success.
    const bool ranToEnd = work.Run([&] { done = operation(&reason); });
    if (!done)
        *problem = QString::fromStdWString(reason);
    return done && ranToEnd;
}

bool LayoutLoader::HealInBackground(const QString &itemName, Layout *layout, const HealRequest &request,
                                    HealPairReport *reports, QString *problem)
{
    // The function pointer itself serves as `can`: if it is null, Operate returns before the
    // lambda could call it. The wrappers below rely on the same order.
    return Operate(
        func_HealLayout, "heal layouts", QCoreApplication::translate("LayoutLoader", "Healing Layout"),
        QCoreApplication::translate("LayoutLoader", "Healing the layout of '%1'…").arg(itemName),
        [&](std::wstring *reason) { return func_HealLayout(layout, &request, reports, reason); }, problem);
}

bool LayoutLoader::FlattenInBackground(const QString &itemName, Layout *layout, const FlattenRequest &request,
                                       QString *problem)
{
    return Operate(
        func_FlattenLayout, "flatten layouts", QCoreApplication::translate("LayoutLoader", "Flattening Layout"),
        QCoreApplication::translate("LayoutLoader", "Flattening the layout of '%1'…").arg(itemName),
        [&](std::wstring *reason) { return func_FlattenLayout(layout, &request, reason); }, problem);
}

bool LayoutLoader::BooleanInBackground(const QString &itemName, Layout *layout, const BooleanRequest &request,
                                       HealPairReport *reports, QString *problem)
{
    return Operate(
        func_BooleanLayout, "combine layers", QCoreApplication::translate("LayoutLoader", "Combining Layers"),
        QCoreApplication::translate("LayoutLoader", "Combining the layers of '%1'…").arg(itemName),
        [&](std::wstring *reason) { return func_BooleanLayout(layout, &request, reports, reason); }, problem);
}

bool LayoutLoader::SizeInBackground(const QString &itemName, Layout *layout, const SizeRequest &request,
                                    HealPairReport *report, QString *problem)
{
    return Operate(
        func_SizeLayout, "size layers", QCoreApplication::translate("LayoutLoader", "Sizing Layers"),
        QCoreApplication::translate("LayoutLoader", "Sizing the layers of '%1'…").arg(itemName),
        [&](std::wstring *reason) { return func_SizeLayout(layout, &request, report, reason); }, problem);
}

// Answers a layout that describes the difference, which then belongs to the caller, or null with
// the reason in `problem`.
Layout *LayoutLoader::CompareInBackground(const QString &itemName, const Layout *a, const Layout *b, int maxPoints,
                                          QString *problem)
{
    Layout *difference = nullptr;
    const bool done = Operate(
        func_CompareLayouts, "compare layouts", QCoreApplication::translate("LayoutLoader", "Comparing Layouts"),
        QCoreApplication::translate("LayoutLoader", "Comparing the layouts of '%1'…").arg(itemName),
        [&](std::wstring *reason) {
            // The result is a pointer, not a bool, so it is kept outside the lambda, and null is
            // turned into the failure that Operate expects.
            difference = func_CompareLayouts(a, b, maxPoints, reason);
            return difference != nullptr;
        },
        problem);
    // Operate can answer false although a difference was made, when the work did not run to its
    // end. That layout is released here, as the caller gets only null.
    if (!done) {
        DeleteLayout(difference);
        return nullptr;
    }
    return difference;
}

// The same two conditions that WriteLayoutToFile tests, so a caller can ask beforehand without
// causing a log entry.
bool LayoutLoader::CanWriteLayout() const
{
    return library.isLoaded() && func_WriteLayout;
}

// Writes on the calling thread. False stands both for writing being unavailable, which is logged
// here, and for the library's own refusal, which is not.
bool LayoutLoader::WriteLayoutToFile(const QString &fileName, Layout *layout)
{
    if (!library.isLoaded()) {
        logger->LogError(
            QStringLiteral("%1 is not loaded but 'WriteLayoutToFile' function called.").arg(LayoutLibraryFileName));
        return false;
    }
    if (!func_WriteLayout) {
        logger->LogError(LayoutWritingUnavailableMessage());
        return false;
    }
    return func_WriteLayout(fileName.toStdWString(), layout);
}

QString LayoutWritingUnavailableMessage()
{
    return QStringLiteral("Writing layouts is not available: library '%1' has no function to write layout.")
        .arg(LayoutLibraryFileName);
}

void CreateLayoutLoader(BasicLogger *logger, const QString &libraryDirectory)
{
    // The first loader stays in use, and the `libraryDirectory` of a second call is ignored.
    if (layoutLoader) {
        logger->LogWarning(QStringLiteral("Layout loader was already initialized!!!"));
        return;
    }
    layoutLoader = new LayoutLoader(logger, libraryDirectory);
}

void DestroyLayoutLoader()
{
    if (!layoutLoader)
        return;
    // Deleting a QLibrary does not unload it, so this is done explicitly. The library's code is
    // gone afterwards, so layouts that it has to free must be released before this call.
    if (layoutLoader->library.isLoaded())
        layoutLoader->library.unload();
    delete layoutLoader;
    // Makes a second call do nothing and lets CreateLayoutLoader start afresh.
    layoutLoader = nullptr;
}
