#pragma once

// One accepted user item module. The main window owns the list of
// records (filled by LoadUserModules); the palettes and the flow view only
// read it.

#include <QLibrary>
#include <QString>
#include <QVector>

#include "UserModuleApi.h"

class BasicLogger;
class FlowItem;

class UserModule {
public:
    // Loads the library at `path` and checks that it is a user item module
    // with all six exports; logs why not and unloads it when it is not.
    bool Load(const QString &path);

    QString filePath;   // "modules/" + the library's file name
    QString caption;    // the palette tile's text
    QString info;       // kept, not shown
    QString author;     // kept, not shown
    FlowItem *itemSlot = nullptr; // handed to FreeItem at release; never filled
    BasicLogger *logger = nullptr; // handed to GetItem; not owned
    QLibrary library;
    GetItemFunction func_GetItem = nullptr;
    FreeItemFunction func_FreeItem = nullptr;
};

// The module list: a record's position gives its user item id.
using UserModuleList = QVector<UserModule *>;
