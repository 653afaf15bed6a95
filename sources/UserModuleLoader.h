#pragma once

// The scan of the "modules" folder for user item modules.

#include "UserModule.h"

class BasicLogger;

// The name filter of module libraries in the "modules" folder.
extern const QString UserModuleFileFilter;

// Fills `modules` with one record per accepted library of the "modules"
// folder of the working directory, logging the scan; returns `modules`.
UserModuleList *LoadUserModules(UserModuleList *modules, BasicLogger *logger);

// Releases the records (not the libraries: items they made may still exist)
// and empties the list.
void FreeUserModules(UserModuleList *modules);
