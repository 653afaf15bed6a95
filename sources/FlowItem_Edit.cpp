#include "FlowItem_Edit.h"

#include "BasicLogger.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

const QString EditItemName = QStringLiteral("EDIT");
const QString EditTemplateFilePath = QStringLiteral("templates/Empty.bin.gds");

namespace {
QString Called(const char *operation)
{
    return QStringLiteral("'%1-%2' was called").arg(EditItemName, QLatin1String(operation));
}
} // namespace

FlowItem_Edit::FlowItem_Edit(BasicLogger *logger) : FlowItem(EDIT_ITEM, EditItemName, logger, NEW) {}

FlowItem_Edit::~FlowItem_Edit()
{
    if (!tempFilePath.isEmpty() && QFile::exists(tempFilePath))
        QFile::remove(tempFilePath);
}

bool FlowItem_Edit::Drop()
{
    logger->LogMessage(Called("DROP"));

    QTemporaryFile temp;
    if (!temp.open()) {
        logger->LogError(QStringLiteral("'%1-DROP' : Can't create temp file for layout").arg(EditItemName));
        return false;
    }
    temp.close();
    // The file outlives the QTemporaryFile; the destructor removes it.
    temp.setAutoRemove(false);
    tempFilePath = QFileInfo(temp.fileName()).absoluteFilePath();
    logger->LogMessage(QStringLiteral("Temp file name : %1").arg(tempFilePath));

    if (!QFile::exists(EditTemplateFilePath)) {
        logger->LogError(QStringLiteral("'%1-DROP' : Can't find template layout").arg(EditItemName));
        return false;
    }
    // Errors of the copy are not reported: a short file still makes a
    // usable item.
    QFile source(EditTemplateFilePath);
    QFile target(tempFilePath);
    if (source.open(QIODevice::ReadOnly) && target.open(QIODevice::WriteOnly | QIODevice::Truncate))
        target.write(source.readAll());

    textLine2 = QFileInfo(tempFilePath).fileName();
    setToolTip(tempFilePath);
    return true;
}

bool FlowItem_Edit::Execute()
{
    logger->LogMessage(Called("EXECUTE"));
    return true;
}

bool FlowItem_Edit::OpenResults()
{
    logger->LogMessage(Called("OPENRESULTS"));
    return true;
}

bool FlowItem_Edit::Reset()
{
    logger->LogMessage(Called("RESET"));
    state = READY;
    return true;
}

bool FlowItem_Edit::Properties()
{
    logger->LogMessage(Called("PROPERTIES"));
    return true;
}

QString FlowItem_Edit::GetInfoString()
{
    return QStringLiteral("Edit info string");
}

// "Extract", not "Edit": the type captions in the connection messages are
// kept as users know them, crossed between Edit and the other items.
QString FlowItem_Edit::GetTypeName()
{
    return QStringLiteral("Extract");
}
