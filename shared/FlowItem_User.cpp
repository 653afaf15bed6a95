/*
 * Supplies the fixed traits that module-contributed items share: item type, link mode, header
 * colour and type name.
 */
#include "FlowItem_User.h"

FlowItem_User::FlowItem_User(const QString &name, BasicLogger *logger)
    : FlowItem(USER_DEFINED_ITEM, name, logger, LINK)
{
    headerColor = QColor(38, 38, 38);
}

FlowItem_User::~FlowItem_User() = default;

QString FlowItem_User::GetTypeName()
{
    return QStringLiteral("User-Defined");
}
