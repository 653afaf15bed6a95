#include "UserModuleLoader.h"

#include "BasicLogger.h"
#include "UserModuleApi.h"

#include <QDir>
#include <QFileInfo>

const QString UserModuleFileFilter = QStringLiteral("*.so");

namespace {

const QString ModulesDirectory = QStringLiteral("modules");

QString MissingExportMessage(const char *name)
{
    return QStringLiteral("\tLibrary doesn't have one or more required functions [function '%1' was not found].\n"
                          "\tLibrary will be ignored.")
        .arg(QLatin1String(name));
}

template <class Function> Function Resolve(QLibrary &library, const char *name)
{
    return reinterpret_cast<Function>(library.resolve(name));
}

// Releases a record: frees its item slot through the module if it holds an
// item (which unloads the library), then the record. A library that is
// merely loaded stays loaded: items it made may still be on the canvas.
void ReleaseUserModule(UserModule *module)
{
    if (module->library.isLoaded() && module->itemSlot) {
        if (module->func_FreeItem)
            module->func_FreeItem(&module->itemSlot);
        module->library.unload();
    }
    delete module;
}

} // namespace

bool UserModule::Load(const QString &path)
{
    filePath = path;
    // QLibrary also tries the name with a "lib" prefix and a ".so" suffix, and
    // tries those first for a relative name. Only the listed file may pass:
    // an absolute name is tried as it is first, and a neighbour loaded in its
    // place is refused.
    const QFileInfo file(path);
    library.setFileName(file.absoluteFilePath());
    const bool loaded = library.load() && library.isLoaded();
    if (!loaded || QFileInfo(library.fileName()) != file) {
        if (loaded)
            library.unload();
        logger->LogError(QStringLiteral("\tCan't load library %1.\n\tLibrary will be ignored.").arg(filePath));
        return false;
    }

    QString error;
    if (auto getType = Resolve<GetTypeFunction>(library, "GetType")) {
        if (getType() != UserDefinedModuleType)
            error = QStringLiteral("\tLibrary has type different from 'User-Defined'.\n\tLibrary will be ignored.");
    } else {
        error = MissingExportMessage("GetType");
    }
    if (error.isEmpty()) {
        if (auto getInfo = Resolve<GetInfoFunction>(library, "GetInfo"))
            info = getInfo();
        else
            error = MissingExportMessage("GetInfo");
    }
    if (error.isEmpty()) {
        if (auto getCaption = Resolve<GetCaptionFunction>(library, "GetCaption"))
            caption = getCaption();
        else
            error = MissingExportMessage("GetCaption");
    }
    if (error.isEmpty()) {
        if (auto getAuthor = Resolve<GetAuthorFunction>(library, "GetAuthor"))
            author = getAuthor();
        else
            error = MissingExportMessage("GetAuthor");
    }
    if (error.isEmpty() && !(func_GetItem = Resolve<GetItemFunction>(library, "GetItem")))
        error = MissingExportMessage("GetItem");
    if (error.isEmpty() && !(func_FreeItem = Resolve<FreeItemFunction>(library, "FreeItem")))
        error = MissingExportMessage("FreeItem");

    if (error.isEmpty())
        return true;
    logger->LogError(error);
    library.unload();
    return false;
}

UserModuleList *LoadUserModules(UserModuleList *modules, BasicLogger *logger)
{
    modules->clear();
    const QDir directory(ModulesDirectory);
    const QStringList files =
        directory.exists()
            ? directory.entryList({UserModuleFileFilter}, QDir::Files | QDir::NoDotAndDotDot, QDir::Unsorted)
            : QStringList();
    const int count = files.size();
    logger->LogMessage(
        QStringLiteral("\nStarting 'modules' directory files processing (found %1 libraries in 'modules' directory.)...")
            .arg(count));
    int k = 0;
    for (const QString &file : files) {
        // One pass: a %1 in the file name must not take the next argument.
        logger->LogMessage(QStringLiteral("Processing library '%1' [%2 of %3]...")
                               .arg(file, QString::number(++k), QString::number(count)));
        auto *module = new UserModule;
        module->logger = logger;
        if (module->Load(ModulesDirectory + QLatin1Char('/') + file))
            modules->append(module);
        else
            ReleaseUserModule(module);
    }
    logger->LogMessage(QStringLiteral("Files in 'modules' directory were processed. %1 file(s) found in 'modules' "
                                      "directory, %2 file(s) accepted.\n")
                           .arg(QString::number(count), QString::number(modules->size())));
    return modules;
}

void FreeUserModules(UserModuleList *modules)
{
    for (UserModule *module : *modules)
        ReleaseUserModule(module);
    modules->clear();
}
