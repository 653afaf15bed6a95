#pragma once

// The six exports every item module provides, looked up by name.

#include <QString>

class BasicLogger;
class FlowItem;

// The only accepted answer of GetType: a user-defined item module.
constexpr int UserDefinedModuleType = 1;

using GetTypeFunction = int (*)();
using GetInfoFunction = QString (*)();
using GetCaptionFunction = QString (*)();
using GetAuthorFunction = QString (*)();
// A new, fully built item that writes its messages to `logger`, or null.
using GetItemFunction = FlowItem *(*)(BasicLogger *logger);
// Deletes *item and sets it to null; nothing for a null argument or item.
using FreeItemFunction = void (*)(FlowItem **item);
