// The exports of the example item module. Nothing may unwind into the
// program, so every export that allocates catches everything.

#include "FlowItem_Test.h"
#include "UserModuleApi.h"

#define QUENLO_MODULE_EXPORT extern "C" __attribute__((visibility("default")))

QUENLO_MODULE_EXPORT int GetType()
{
    return UserDefinedModuleType;
}

QUENLO_MODULE_EXPORT QString GetInfo()
{
    return QStringLiteral("This library contains an example of FlowItem DLL usage.");
}

QUENLO_MODULE_EXPORT QString GetCaption()
{
    return DumpCaption;
}

QUENLO_MODULE_EXPORT QString GetAuthor()
{
    return QStringLiteral("Quenlo core team, Dept. of Layout Tools, Quenlo Univ.");
}

QUENLO_MODULE_EXPORT FlowItem *GetItem(BasicLogger *logger)
{
    try {
        return new FlowItem_Test(logger);
    } catch (...) {
        return nullptr;
    }
}

QUENLO_MODULE_EXPORT void FreeItem(FlowItem **item)
{
    if (!item || !*item)
        return;
    delete *item;
    *item = nullptr;
}
