#pragma once

#include "UserModule.h"

#include <QTreeWidget>

// The user item palette: one tile per accepted user item module, in the
// order of the module list, under the single category "User Items".
class UserFlowItemsListWidget : public QTreeWidget {
public:
    // Reads the captions of `modules` once, now; later changes to the list
    // are not shown. The list is not owned; null reads as an empty list.
    UserFlowItemsListWidget(QWidget *parent, const UserModuleList *modules);
};
