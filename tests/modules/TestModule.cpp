// A user item module for the loader's tests. One source gives every
// variant: WITHOUT_<export> leaves that export out, MODULE_TYPE sets the
// answer of GetType. The caption is the library's own file name, so copies
// of one build under several names tell themselves apart. Each export notes
// its call as "<file name>:<export>" in the application's "moduleCalls"
// property, which outlives the library when the loader unloads it.

#include "TestModuleItem.h"
#include "UserModuleApi.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>
#include <QVariant>

#include <dlfcn.h>

#ifndef MODULE_TYPE
#define MODULE_TYPE 1
#endif

#define TEST_MODULE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

QString OwnFileName()
{
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void *>(&OwnFileName), &info) || !info.dli_fname)
        return QString();
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).fileName();
}

void Note(const char *call)
{
    if (!qApp)
        return;
    QStringList calls = qApp->property("moduleCalls").toStringList();
    calls << OwnFileName() + QLatin1Char(':') + QLatin1String(call);
    qApp->setProperty("moduleCalls", calls);
}

} // namespace

#ifndef WITHOUT_GetType
TEST_MODULE_EXPORT int GetType()
{
    Note("GetType");
    return MODULE_TYPE;
}
#endif

#ifndef WITHOUT_GetInfo
TEST_MODULE_EXPORT QString GetInfo()
{
    Note("GetInfo");
    return QStringLiteral("Info of ") + OwnFileName();
}
#endif

#ifndef WITHOUT_GetCaption
TEST_MODULE_EXPORT QString GetCaption()
{
    Note("GetCaption");
    return OwnFileName();
}
#endif

#ifndef WITHOUT_GetAuthor
TEST_MODULE_EXPORT QString GetAuthor()
{
    Note("GetAuthor");
    return QStringLiteral("Author of ") + OwnFileName();
}
#endif

#ifndef WITHOUT_GetItem
TEST_MODULE_EXPORT FlowItem *GetItem(BasicLogger *logger)
{
    Note("GetItem");
    try {
        return new TestModuleItem(OwnFileName(), logger);
    } catch (...) {
        return nullptr;
    }
}
#endif

#ifndef WITHOUT_FreeItem
TEST_MODULE_EXPORT void FreeItem(FlowItem **item)
{
    Note("FreeItem");
    if (!item || !*item)
        return;
    delete *item;
    *item = nullptr;
}
#endif
