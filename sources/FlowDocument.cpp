/*
 * Turns the flow on the canvas into records and back, and the records into the JSON text of a flow
 * file and back. Saving goes from CaptureFlow() through Write() into a file that replaces the old
 * one. Opening goes through ReadFile() and Read(), which check the text, to Place(), which builds
 * the items off the canvas and clears the old flow only after its last check. Captured connections
 * name their ends by scene id, read ones by list index; Write() does that renumbering.
 */
#include "FlowDocument.h"

#include "FlowItem.h"
#include "FlowItemConnection.h"
#include "FlowItemPort.h"
#include "FlowItem_Edit.h"
#include "FlowItem_Export.h"
#include "FlowItem_Extract.h"
#include "FlowItem_Flatten.h"
#include "FlowItem_Heal.h"
#include "FlowItem_Import.h"
#include "FlowItem_Map.h"
#include "FlowRun.h"
#include "FlowScene.h"
#include "ItemSettingsTable.h"
#include "JsonDuplicateKeys.h"
#include "LayerExpression.h"
#include "LayerMapping.h"
#include "LogText.h"
#include "Logger.h"
#include "StandardFlowItems.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSet>
#include <QUndoStack>

#include <algorithm>
#include <cmath>

// Read() compares this text exactly, so changing it would make existing flow files unreadable.
const QString FlowDocument::FormatName = QStringLiteral("Quenlo flow");
// The highest version Read() accepts. Write() uses it only for flows that need it and writes 1
// otherwise.
const int FlowDocument::FormatVersion = 2;
const QString FlowDocument::FileSuffix = QStringLiteral("qflow");

namespace {

// The farthest an item may stand from the origin, either way: the canvas
// scrolls in whole pixels, and far beyond this no item could be brought into
// view.
constexpr double MaxItemPosition = 1e6;

// Looks a setting up by item type and key together, so a key known for one type is unknown for
// another. Returns null when there is no such pair.
const PathSetting *FindSetting(int itemType, const QString &key)
{
    for (const PathSetting &setting : ItemSettings())
        if (setting.itemType == itemType && key == QLatin1String(setting.key))
            return &setting;
    return nullptr;
}

// Items whose drop asks for their settings in a dialog; an opened flow gives
// them their stored settings instead and does not call their Drop.
bool DropAsksForSettings(int itemType)
{
    return itemType == IMPORT_ITEM;
}

// Both the file name, without its folder, and the tile caption must match, so a flow does not
// depend on where the module is installed. A null list counts as having no modules.
const UserModule *FindModule(const UserModuleList *modules, const QString &file, const QString &tile)
{
    if (!modules)
        return nullptr;
    for (const UserModule *module : *modules)
        if (QFileInfo(module->filePath).fileName() == file && module->caption == tile)
            return module;
    return nullptr;
}

// Gives the caption of the first module with this file name, or an empty text when there is none.
QString ModuleCaption(const UserModuleList *modules, const QString &file)
{
    if (modules)
        for (const UserModule *module : *modules)
            if (QFileInfo(module->filePath).fileName() == file)
                return module->caption;
    return QString();
}

// The item made for `record`, its settings in place, Drop not called yet.
FlowItem *CreateItem(const FlowItemRecord &record, BasicLogger *logger, const UserModuleList *modules,
                     QString *problem)
{
    FlowItem *item = nullptr;
    if (record.itemType == USER_DEFINED_ITEM) {
        const UserModule *module = FindModule(modules, record.moduleFile, record.moduleTile);
        // The module can be listed without being usable, so its library and its entry function are
        // checked before the call below.
        if (!module || !module->library.isLoaded() || !module->func_GetItem) {
            *problem = QStringLiteral("the module '%1' with the tile '%2' is not loaded")
                           .arg(QuotedText(record.moduleFile), QuotedText(record.moduleTile));
            return nullptr;
        }
        // A user item gets its module's own logger, not the one passed in.
        item = module->func_GetItem(module->logger);
        if (!item) {
            *problem = QStringLiteral("the module '%1' made no item").arg(QuotedText(record.moduleFile));
            return nullptr;
        }
        // Remembered on the item because CaptureItem() reads the module's file name from here when
        // the item is saved or deleted.
        item->setData(FlowItemModuleKey, record.moduleFile);
    } else {
        item = CreateStandardFlowItem(record.itemType, logger);
        if (!item) {
            *problem = QStringLiteral("unknown item type %1").arg(record.itemType);
            return nullptr;
        }
    }
    // The type number and the name must agree, so that a record whose number belongs to another
    // kind of item is refused instead of building the wrong one. The item is not handed out yet
    // and has to be deleted here.
    if (item->name != record.name) {
        *problem = QStringLiteral("an item of type %1 is named '%2', not '%3'")
                       .arg(record.itemType)
                       .arg(QuotedText(item->name), QuotedText(record.name));
        delete item;
        return nullptr;
    }
    return item;
}

// The rest of a drop: Drop() unless the settings take its dialog's place,
// then the stored settings.
bool DropItem(FlowItem *item, const FlowItemRecord &record, QString *problem)
{
    // On failure the item stays alive; deleting it is left to the caller, as BuildItem() and
    // Place() do.
    if (!DropAsksForSettings(record.itemType) && !item->Drop()) {
        *problem = QStringLiteral("the %1 item refused its drop").arg(QuotedText(item->name));
        return false;
    }
    // Applied after Drop(), so that the stored values have the last word over what the drop has
    // set. Settings the record does not hold are left as they are, unlike in ApplySettings().
    for (const PathSetting &setting : ItemSettings())
        if (setting.itemType == record.itemType && record.settings.contains(QLatin1String(setting.key)))
            setting.set(item, record.settings.value(QLatin1String(setting.key)));
    return true;
}

// A path as a flow file in `folder` stores it: relative where it lies below
// the folder, absolute otherwise.
QString StoredPath(const QString &path, const QString &folder)
{
    // With the folder /a/flows, /a/flows/in/x.gds is stored as "in/x.gds", while /a/lib/y.gds
    // would become "../lib/y.gds" and is stored absolute. On Windows a path on another drive has
    // no relative form and comes back absolute. The test is for "../" and not just "..", so a
    // folder named "..data" still counts as below.
    const QString relative = QDir(folder).relativeFilePath(path);
    if (QDir::isAbsolutePath(relative) || relative == QLatin1String("..")
        || relative.startsWith(QLatin1String("../")))
        return QDir::cleanPath(path);
    return relative;
}

// The reverse of StoredPath(): a relative path is taken from the flow's folder, not from the
// program's working directory, so a flow can be moved together with the files below it.
QString ResolvedPath(const QString &stored, const QString &folder)
{
    return QDir::cleanPath(QDir::isAbsolutePath(stored) ? stored : QDir(folder).absoluteFilePath(stored));
}

bool ReadInt(const QJsonValue &value, int *out)
{
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    // The range is tested before the cast, because converting a double that does not fit an int is
    // undefined.
    if (number != std::floor(number) || number < -2147483648.0 || number > 2147483647.0)
        return false;
    *out = static_cast<int>(number);
    return true;
}

// The first key of `object` outside `allowed`, or empty.
QString UnknownKey(const QJsonObject &object, const QStringList &allowed)
{
    for (auto it = object.begin(); it != object.end(); ++it)
        if (!allowed.contains(it.key()))
            return it.key();
    return QString();
}

// Fits a separately written JSON list into the text of Write(): the newline at the end goes, and
// each line after the first moves four spaces to the right. Line breaks inside strings are escaped
// in JSON, so the replacement touches only the layout.
QString Indented(const QByteArray &json)
{
    QString text = QString::fromUtf8(json).trimmed();
    text.replace(QLatin1Char('\n'), QLatin1String("\n    "));
    return text;
}

// Reads one entry of "items" into `record` and checks all that can be checked without building the
// item. `where`, such as "items[3]", starts each message. On failure `record` may be partly
// filled, and the caller drops it.
bool ReadItem(const QJsonValue &value, const QString &where, const QString &folder, const UserModuleList *modules,
              FlowItemRecord *record, QString *problem)
{
    if (!value.isObject()) {
        *problem = where + QStringLiteral(": not an object");
        return false;
    }
    const QJsonObject object = value.toObject();
    // Keys outside this list are refused, not ignored. A key newly written by Write() has to be
    // added here too, or the program could not read its own files.
    const QString unknown = UnknownKey(object, {"type", "name", "x", "y", "settings", "module", "tile"});
    if (!unknown.isEmpty()) {
        *problem = QStringLiteral("%1: unknown key '%2'").arg(where, QuotedText(unknown));
        return false;
    }
    if (!ReadInt(object.value(QLatin1String("type")), &record->itemType)) {
        *problem = where + QStringLiteral(": no item type");
        return false;
    }
    // Relies on these two being the lowest and highest item types. A type added beyond them needs
    // this bound moved.
    if (record->itemType < USER_DEFINED_ITEM || record->itemType > COMPARE_ITEM) {
        *problem = QStringLiteral("%1: unknown item type %2").arg(where).arg(record->itemType);
        return false;
    }
    if (!object.value(QLatin1String("name")).isString()) {
        *problem = where + QStringLiteral(": no name");
        return false;
    }
    record->name = object.value(QLatin1String("name")).toString();
    const QJsonValue x = object.value(QLatin1String("x"));
    const QJsonValue y = object.value(QLatin1String("y"));
    if (!x.isDouble() || !y.isDouble()) {
        *problem = where + QStringLiteral(": no position (x and y)");
        return false;
    }
    record->position = QPointF(x.toDouble(), y.toDouble());
    // Farther out, an item could never be scrolled into view.
    if (!(std::abs(record->position.x()) <= MaxItemPosition && std::abs(record->position.y()) <= MaxItemPosition)) {
        *problem = QStringLiteral("%1: the position (%2, %3) of '%4' is outside the canvas (at most %5 either way)")
                       .arg(where)
                       .arg(record->position.x())
                       .arg(record->position.y())
                       .arg(QuotedText(record->name))
                       .arg(MaxItemPosition);
        return false;
    }

    // Module and tile belong to user items only: they must be there for a user item, and neither
    // may appear on another item.
    const bool userItem = record->itemType == USER_DEFINED_ITEM;
    const QJsonValue module = object.value(QLatin1String("module"));
    const QJsonValue tile = object.value(QLatin1String("tile"));
    if (userItem) {
        if (!module.isString() || module.toString().isEmpty() || !tile.isString()) {
            *problem = where + QStringLiteral(": a user item needs its module and tile");
            return false;
        }
        record->moduleFile = module.toString();
        record->moduleTile = tile.toString();
        // Found here, a missing module is reported before anything is built. CreateItem() looks it
        // up again and also checks that it is loaded and can make items.
        if (!FindModule(modules, record->moduleFile, record->moduleTile)) {
            *problem = QStringLiteral("%1: the module '%2' with the tile '%3' is not loaded")
                           .arg(where, QuotedText(record->moduleFile), QuotedText(record->moduleTile));
            return false;
        }
    } else if (!module.isUndefined() || !tile.isUndefined()) {
        *problem = where + QStringLiteral(": only user items name a module");
        return false;
    }

    const QJsonValue settingsValue = object.value(QLatin1String("settings"));
    if (!settingsValue.isUndefined() && !settingsValue.isObject()) {
        *problem = where + QStringLiteral(": settings is not an object");
        return false;
    }
    // Missing settings give an empty object, so the loop has nothing to do but the check for
    // required settings below still runs.
    const QJsonObject settings = settingsValue.toObject();
    for (auto it = settings.begin(); it != settings.end(); ++it) {
        const PathSetting *setting = FindSetting(record->itemType, it.key());
        if (!setting) {
            *problem = QStringLiteral("%1: unknown setting '%2'").arg(where, QuotedText(it.key()));
            return false;
        }
        // An empty value is an error in a file, since SettingsOf() leaves empty settings out when
        // a flow is captured.
        if (!it.value().isString() || it.value().toString().isEmpty()) {
            *problem = QStringLiteral("%1: setting '%2' is not %3")
                           .arg(where, QuotedText(it.key()), setting->text ? QStringLiteral("text") : QStringLiteral("a file path"));
            return false;
        }
        const QString value = it.value().toString();
        // The check sees the value as the file holds it, before a path is resolved against the
        // folder.
        const QString refused = setting->check ? setting->check(value) : QString();
        if (!refused.isEmpty()) {
            *problem = QStringLiteral("%1: setting '%2' ('%3'): %4").arg(where, QuotedText(it.key()), QuotedText(value), refused);
            return false;
        }
        record->settings.insert(it.key(), setting->text ? value : ResolvedPath(value, folder));
    }
    // Runs after the whole object has been read, so the order of the keys in the file does not
    // matter.
    for (const PathSetting &setting : ItemSettings()) {
        if (setting.itemType == record->itemType && setting.required
            && !record->settings.contains(QLatin1String(setting.key))) {
            *problem = QStringLiteral("%1: setting '%2' is missing").arg(where, QLatin1String(setting.key));
            return false;
        }
    }
    return true;
}

// Reads one end of a connection. `item` must be an index into the flow's items. A port is only
// checked for being non-negative, because how many ports an item has is known once it is built;
// Place() checks the upper end.
bool ReadPortRef(const QJsonValue &value, int itemCount, int *item, int *port)
{
    if (!value.isObject())
        return false;
    const QJsonObject object = value.toObject();
    // The order matters: the ranges are looked at only after both numbers have been read.
    return UnknownKey(object, {"item", "port"}).isEmpty() && ReadInt(object.value(QLatin1String("item")), item)
        && ReadInt(object.value(QLatin1String("port")), port) && *item >= 0 && *item < itemCount && *port >= 0;
}

// Reads the connections and keeps three rules: no connection joins an item to itself, none appears
// twice, and an input port takes at most one. An output port may feed several inputs.
bool ReadConnections(const QJsonArray &array, int itemCount, QVector<FlowConnectionRecord> *connections,
                     QString *problem)
{
    for (int i = 0; i < array.size(); ++i) {
        const QString where = QStringLiteral("connections[%1]").arg(i);
        FlowConnectionRecord record;
        // toObject() gives an empty object for a value of another kind, so isObject() is asked as
        // well.
        const QJsonObject object = array.at(i).toObject();
        if (!array.at(i).isObject() || !UnknownKey(object, {"from", "to"}).isEmpty()
            || !ReadPortRef(object.value(QLatin1String("from")), itemCount, &record.sourceItem, &record.sourcePort)
            || !ReadPortRef(object.value(QLatin1String("to")), itemCount, &record.destItem, &record.destPort)) {
            *problem = where + QStringLiteral(": needs \"from\" and \"to\", each an existing item and a port index");
            return false;
        }
        if (record.sourceItem == record.destItem) {
            *problem = where + QStringLiteral(": joins an item to itself");
            return false;
        }
        // Compared with all earlier ones. If connections[0] goes from items[0] to input 0 of
        // items[1], a later one from items[2] to that same input is refused. The exact repeat is
        // tested first, as it would also match the second test and get the less fitting message.
        for (int j = 0; j < connections->size(); ++j) {
            const FlowConnectionRecord &earlier = connections->at(j);
            if (earlier == record) {
                *problem = QStringLiteral("%1: the same as connections[%2]").arg(where).arg(j);
                return false;
            }
            if (earlier.destItem == record.destItem && earlier.destPort == record.destPort) {
                *problem = QStringLiteral("%1: input port %2 of items[%3] is joined already")
                               .arg(where)
                               .arg(record.destPort)
                               .arg(record.destItem);
                return false;
            }
        }
        connections->append(record);
    }
    return true;
}

} // namespace

// Takes down all that is needed to build the item again: id, type, name, place, stacking value,
// module and settings. Results are not part of it, so a rebuilt item has to be executed again.
FlowItemRecord FlowDocument::CaptureItem(FlowScene *scene, FlowItem *item)
{
    FlowItemRecord record;
    record.id = scene->IdOf(item);
    record.itemType = item->itemType;
    record.name = item->name;
    record.position = item->pos();
    record.z = item->zValue();
    if (item->itemType == USER_DEFINED_ITEM) {
        // Empty when nothing was stored under this key; Save() refuses to write such an item.
        record.moduleFile = item->data(FlowItemModuleKey).toString();
        record.moduleTile = ModuleCaption(scene->modules, record.moduleFile);
    }
    record.settings = SettingsOf(item);
    return record;
}

// Records each connection that touches one of `items`, including those whose other end is not in
// the list. Deleting an item removes these too, and an undo has to bring them back.
QVector<FlowConnectionRecord> FlowDocument::ConnectionsOf(FlowScene *scene, const QList<FlowItem *> &items)
{
    QVector<FlowConnectionRecord> records;
    // A connection between two listed items is met twice, once from its output port and once from
    // its input port, but is recorded once.
    QSet<FlowItemConnection *> seen;
    for (FlowItem *item : items) {
        for (const QVector<FlowItemPort *> *ports : {&item->outputPorts, &item->inputPorts}) {
            for (FlowItemPort *port : *ports) {
                for (FlowItemConnection *connection : port->connections) {
                    // A connection still being drawn has no input port yet.
                    if (!connection->sourcePort || !connection->destPort || seen.contains(connection))
                        continue;
                    seen.insert(connection);
                    FlowItem *source = connection->sourcePort->ownerItem;
                    FlowItem *dest = connection->destPort->ownerItem;
                    if (!source || !dest)
                        continue;
                    // Ports are recorded by their position in the owner's list, which holds again
                    // for a newly built item of the same kind, where a pointer would not.
                    records.append({scene->IdOf(source), int(source->outputPorts.indexOf(connection->sourcePort)),
                                    scene->IdOf(dest), int(dest->inputPorts.indexOf(connection->destPort))});
                }
            }
        }
    }
    return records;
}

QMap<QString, QString> FlowDocument::SettingsOf(FlowItem *item)
{
    QMap<QString, QString> settings;
    for (const PathSetting &setting : ItemSettings()) {
        if (setting.itemType != item->itemType)
            continue;
        const QString value = setting.get(item);
        // Empty settings are left out, so a missing key and an empty value mean the same in a
        // record.
        if (!value.isEmpty())
            settings.insert(QLatin1String(setting.key), value);
    }
    return settings;
}

// The settings as one "key: value" line each, in the order of the keys, with the values escaped
// for display.
QString FlowDocument::SettingsText(FlowItem *item)
{
    QStringList lines;
    const QMap<QString, QString> settings = SettingsOf(item);
    for (auto it = settings.begin(); it != settings.end(); ++it)
        lines << QStringLiteral("%1: %2").arg(it.key(), EscapedText(it.value()));
    return lines.join(QLatin1Char('\n'));
}

// Makes the item's settings equal to `settings` as a whole. The comparison has to come before the
// values are set, as it would find no difference afterwards and an executed item would keep its
// old results.
void FlowDocument::ApplySettings(FlowItem *item, const QMap<QString, QString> &settings)
{
    // Results made with other settings are out of date.
    if (item->state == EXECUTED && SettingsOf(item) != settings)
        item->ResetItem();
    // A key missing from `settings` is set to an empty text, so undoing a change also clears a
    // setting that was empty before it.
    for (const PathSetting &setting : ItemSettings())
        if (setting.itemType == item->itemType)
            setting.set(item, settings.value(QLatin1String(setting.key)));
}

// Captures the whole canvas. The order of the items decides their indexes in a written file:
// stacking order reverses the list from FlowItemsOf(), any other order sorts by ascending id.
FlowRecord FlowDocument::CaptureFlow(FlowScene *scene, ItemOrder order)
{
    QList<FlowItem *> items = FlowItemsOf(scene);
    if (order == ItemOrder::Stacking)
        std::reverse(items.begin(), items.end());
    else
        std::sort(items.begin(), items.end(),
                  [scene](FlowItem *a, FlowItem *b) { return scene->IdOf(a) < scene->IdOf(b); });
    FlowRecord flow;
    for (FlowItem *item : items)
        flow.items.append(CaptureItem(scene, item));
    flow.connections = ConnectionsOf(scene, items);
    return flow;
}

// Creates and drops a single item, as an undo needs it. Returns null with the reason in `problem`,
// or an item that is on no canvas yet and belongs to the caller. Place() runs the two steps apart,
// so that it can check the connections in between.
FlowItem *FlowDocument::BuildItem(const FlowItemRecord &record, BasicLogger *logger, const UserModuleList *modules,
                                  QString *problem)
{
    FlowItem *item = CreateItem(record, logger, modules, problem);
    if (item && !DropItem(item, record, problem)) {
        delete item;
        return nullptr;
    }
    return item;
}

// Null for a null item or an index out of range, so callers can pass the result of a failed lookup
// straight in.
FlowItemPort *FlowDocument::OutputPort(FlowItem *item, int index)
{
    return item && index >= 0 && index < item->outputPorts.size() ? item->outputPorts.at(index) : nullptr;
}

FlowItemPort *FlowDocument::InputPort(FlowItem *item, int index)
{
    return item && index >= 0 && index < item->inputPorts.size() ? item->inputPorts.at(index) : nullptr;
}

// Joins two ports, neither of which may be null. It does not ask whether the input is free:
// Reconnect() tests that before the call, and ReadConnections() refuses a second connection to an
// input.
FlowItemConnection *FlowDocument::Connect(FlowItemPort *source, FlowItemPort *dest)
{
    auto *connection = new FlowItemConnection;
    if (QGraphicsScene *scene = source->scene())
        scene->addItem(connection);
    connection->sourcePort = source;
    connection->destPort = dest;
    source->connections.append(connection);
    dest->connections.append(connection);
    // The ends are fixed from where the ports stand now, so the items have to be in place before
    // they are joined.
    connection->startPoint = source->scenePos();
    connection->endPoint = dest->scenePos();
    connection->UpdatePath();
    source->update();
    dest->update();
    // As when the user joins them: an executed item's layout is available
    // below it at once.
    if (source->ownerItem && source->ownerItem->state == EXECUTED)
        dest->layout = source->layout;
    return connection;
}

// Gives the text of a flow file. `flowFolder` is the folder the file will lie in, against which
// paths are shortened. The scene ids do not reach the file; an item is known there by its place in
// the list.
QByteArray FlowDocument::Write(const FlowRecord &flow, const QString &flowFolder)
{
    // Version 2 adds settings that are not file paths; a flow without them
    // is written as version 1, which older programs read too.
    int version = 1;
    // One text setting anywhere makes the whole file version 2.
    for (const FlowItemRecord &record : flow.items)
        for (auto it = record.settings.begin(); it != record.settings.end(); ++it)
            if (const PathSetting *setting = FindSetting(record.itemType, it.key()); setting && setting->text)
                version = FormatVersion;
    // Maps scene ids to list positions: with items of ids 7 and 3 in this order, a connection from
    // 7 to 3 is written as from item 0 to item 1. Both ends of a connection must be among the
    // items, as value() gives 0 for an id it does not know.
    QHash<int, int> indexOf;
    QJsonArray items;
    for (const FlowItemRecord &record : flow.items) {
        indexOf.insert(record.id, items.size());
        QJsonObject item{{"type", record.itemType},
                         {"name", record.name},
                         {"x", record.position.x()},
                         {"y", record.position.y()}};
        if (record.itemType == USER_DEFINED_ITEM) {
            item.insert(QLatin1String("module"), record.moduleFile);
            item.insert(QLatin1String("tile"), record.moduleTile);
        }
        if (!record.settings.isEmpty()) {
            QJsonObject settings;
            for (auto it = record.settings.begin(); it != record.settings.end(); ++it) {
                const PathSetting *setting = FindSetting(record.itemType, it.key());
                // Text settings are written as they are; only paths depend on the folder.
                settings.insert(it.key(), setting && setting->text ? it.value() : StoredPath(it.value(), flowFolder));
            }
            item.insert(QLatin1String("settings"), settings);
        }
        items.append(item);
    }
    QJsonArray connections;
    for (const FlowConnectionRecord &record : flow.connections) {
        connections.append(QJsonObject{
            {"from", QJsonObject{{"item", indexOf.value(record.sourceItem)}, {"port", record.sourcePort}}},
            {"to", QJsonObject{{"item", indexOf.value(record.destItem)}, {"port", record.destPort}}}});
    }
    // Written by hand at the top level so that the format and its version
    // come first (a JSON object of the framework sorts its keys).
    // Concatenated, not formatted: paths may hold '%'.
    const QString text = QStringLiteral("{\n    \"format\": \"") + FormatName + QStringLiteral("\",\n    \"version\": ")
                       + QString::number(version) + QStringLiteral(",\n    \"items\": ")
                       + Indented(QJsonDocument(items).toJson(QJsonDocument::Indented))
                       + QStringLiteral(",\n    \"connections\": ")
                       + Indented(QJsonDocument(connections).toJson(QJsonDocument::Indented)) + QStringLiteral("\n}\n");
    return text.toUtf8();
}

// Checks a whole flow file and fills `flow`, or returns false with the first problem found. It
// builds nothing and does not touch the canvas. After a failure `flow` may hold only part of the
// file and must not be used.
bool FlowDocument::Read(const QByteArray &bytes, const QString &flowFolder, const UserModuleList *modules,
                        FlowRecord *flow, QString *problem)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        *problem = QStringLiteral("broken JSON at byte %1: %2").arg(error.offset).arg(error.errorString());
        return false;
    }
    // The framework keeps the last of two equal keys without a word.
    int duplicateAt = 0;
    // Looked for only once the text has parsed, so the search runs over well-formed JSON.
    const QString duplicate = FirstDuplicateKey(bytes, &duplicateAt);
    if (!duplicate.isEmpty()) {
        *problem = QStringLiteral("duplicate key '%1' at byte %2").arg(QuotedText(duplicate)).arg(duplicateAt);
        return false;
    }
    const QJsonObject root = document.object();
    // The format is tested before the version and the other keys, so that some other JSON file is
    // called "not a flow file" instead of being faulted for a detail.
    if (!document.isObject() || root.value(QLatin1String("format")).toString() != FormatName) {
        *problem = QStringLiteral("not a flow file (no \"format\": \"%1\")").arg(FormatName);
        return false;
    }
    int version = 0;
    if (!ReadInt(root.value(QLatin1String("version")), &version) || version < 1) {
        *problem = QStringLiteral("no valid format version");
        return false;
    }
    // Comes before the test for unknown keys: a newer file may hold keys this program does not
    // know, and its version is then the more helpful reason.
    if (version > FormatVersion) {
        *problem = QStringLiteral("format version %1 is newer than this program reads (%2)")
                       .arg(version)
                       .arg(FormatVersion);
        return false;
    }
    const QString unknown = UnknownKey(root, {"format", "version", "items", "connections"});
    if (!unknown.isEmpty()) {
        *problem = QStringLiteral("unknown key '%1'").arg(QuotedText(unknown));
        return false;
    }
    if (!root.value(QLatin1String("items")).isArray() || !root.value(QLatin1String("connections")).isArray()) {
        *problem = QStringLiteral("\"items\" and \"connections\" must be lists");
        return false;
    }
    const QJsonArray items = root.value(QLatin1String("items")).toArray();
    flow->items.clear();
    flow->connections.clear();
    for (int i = 0; i < items.size(); ++i) {
        FlowItemRecord record;
        // The id is the position in the list, so the item numbers of the connections serve as ids
        // and as indexes alike. Place() relies on this.
        record.id = i;
        if (!ReadItem(items.at(i), QStringLiteral("items[%1]").arg(i), flowFolder, modules, &record, problem))
            return false;
        flow->items.append(record);
    }
    return ReadConnections(root.value(QLatin1String("connections")).toArray(), items.size(), &flow->connections,
                           problem);
}

// Writes the canvas to `path` and logs the outcome. A failure returns false and leaves an existing
// file at `path` as it was.
bool FlowDocument::Save(FlowScene *scene, const QString &path)
{
    Logger *logger = scene->logger;
    // Bottom first, as they are stacked (a click raises an item): opening
    // adds them in this order, each on top of those before.
    const FlowRecord flow = CaptureFlow(scene, ItemOrder::Stacking);
    // Read() refuses a user item without a module, so such a flow is not written in the first
    // place.
    for (const FlowItemRecord &record : flow.items) {
        if (record.itemType == USER_DEFINED_ITEM && record.moduleFile.isEmpty()) {
            logger->LogError(QStringLiteral("Can't save flow to '%1': the %2 item comes from no loaded module.")
                                 .arg(EscapedText(path), QuotedText(record.name)));
            return false;
        }
    }
    // The old file is replaced only by a complete new one: QSaveFile writes
    // a temporary file beside it and renames that over it on commit.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        logger->LogError(QStringLiteral("Can't save flow to '%1': %2").arg(path, file.errorString()));
        return false;
    }
    // The result is not looked at here: QSaveFile remembers a failed write, and commit() then
    // returns false.
    file.write(Write(flow, QFileInfo(path).absolutePath()));
    if (!file.commit()) {
        logger->LogError(QStringLiteral("Can't save flow to '%1': %2").arg(path, file.errorString()));
        return false;
    }
    logger->LogMessage(QStringLiteral("Flow saved to '%1': %2 items, %3 connections.")
                           .arg(path)
                           .arg(flow.items.size())
                           .arg(flow.connections.size()));
    return true;
}

// Checks one setting value outside a file. `isPath` is written only when the key is known for the
// item type.
bool FlowDocument::CheckSetting(int itemType, const QString &key, const QString &value, bool *isPath,
                                QString *problem)
{
    const PathSetting *setting = FindSetting(itemType, key);
    if (!setting) {
        *problem = QStringLiteral("unknown setting '%1'").arg(QuotedText(key));
        return false;
    }
    *isPath = !setting->text;
    // Unlike in a file, an empty value is accepted here for a setting that is not required. The
    // setting's own check is then skipped, as there is nothing to judge.
    if (value.isEmpty() && setting->required) {
        *problem = QStringLiteral("setting '%1' cannot be empty").arg(QuotedText(key));
        return false;
    }
    const QString refused = setting->check && !value.isEmpty() ? setting->check(value) : QString();
    if (!refused.isEmpty()) {
        *problem = QStringLiteral("setting '%1' ('%2'): %3").arg(QuotedText(key), QuotedText(value), refused);
        return false;
    }
    return true;
}

bool FlowDocument::ReadFile(const QString &path, const UserModuleList *modules, FlowRecord *flow, QString *problem)
{
    // A pipe or a device would block the window until someone writes to it.
    const QFileInfo info(path);
    // A path that does not exist passes this test, so that open() below fails and supplies the
    // system's reason.
    if (info.exists() && !info.isFile()) {
        *problem = QStringLiteral("not a regular file");
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *problem = file.errorString();
        return false;
    }
    // Relative paths in the file are resolved against the folder it was read from.
    return Read(file.readAll(), QFileInfo(path).absolutePath(), modules, flow, problem);
}

// Reads the file completely before Place() starts, so an unreadable file costs nothing on the
// canvas.
bool FlowDocument::Open(FlowScene *scene, const QString &path)
{
    FlowRecord flow;
    QString problem;
    if (!ReadFile(path, scene->modules, &flow, &problem)) {
        scene->logger->LogError(QStringLiteral("Can't open flow '%1': %2").arg(EscapedText(path), problem));
        return false;
    }
    return Place(scene, flow, path);
}

// Replaces the canvas with `flow`. The connections must name items by their index in flow.items,
// as Read() leaves them; records from CaptureFlow() hold scene ids and do not fit here. Returns
// false, with the reason logged, if an item cannot be made or dropped or if a port does not exist.
bool FlowDocument::Place(FlowScene *scene, const FlowRecord &flow, const QString &path)
{
    Logger *logger = scene->logger;
    const auto refuse = [&](const QString &problem) {
        logger->LogError(QStringLiteral("Can't open flow '%1': %2").arg(EscapedText(path), problem));
        return false;
    };
    QString problem;

    // The items' drops log a line each.
    const Logger::Batch lines(logger);
    // Everything is built off the canvas first, so that a problem found
    // here leaves the canvas on show untouched.
    QVector<FlowItem *> built;
    // Deletes the items built so far, which no scene owns yet, and passes the message through, so
    // that it can be wrapped inside refuse().
    const auto discard = [&built](const QString &problem) {
        qDeleteAll(built);
        built.clear();
        return problem;
    };
    for (const FlowItemRecord &record : flow.items) {
        FlowItem *item = CreateItem(record, logger, scene->modules, &problem);
        if (!item)
            return refuse(discard(QStringLiteral("items[%1]: %2").arg(record.id).arg(problem)));
        built.append(item);
    }
    // Read() could not know how many ports an item has; the created items do. This comes before
    // any Drop(), so a wrong port is refused before the drops do their work.
    for (int i = 0; i < flow.connections.size(); ++i) {
        const FlowConnectionRecord &record = flow.connections.at(i);
        if (!OutputPort(built.at(record.sourceItem), record.sourcePort))
            return refuse(discard(QStringLiteral("connections[%1]: items[%2] has no output port %3")
                                      .arg(i)
                                      .arg(record.sourceItem)
                                      .arg(record.sourcePort)));
        if (!InputPort(built.at(record.destItem), record.destPort))
            return refuse(discard(QStringLiteral("connections[%1]: items[%2] has no input port %3")
                                      .arg(i)
                                      .arg(record.destItem)
                                      .arg(record.destPort)));
    }
    // Said once, here, rather than by the Edit item's drop and again here.
    for (const FlowItemRecord &record : flow.items)
        if (record.itemType == EDIT_ITEM && !QFile::exists(EditTemplateFilePath))
            return refuse(discard(QStringLiteral("items[%1]: the %2 item needs the template layout '%3', which is missing")
                                      .arg(record.id)
                                      .arg(EditItemName, EditTemplateFilePath)));
    // The last step that can fail. The items dropped before the failing one are deleted along with
    // the rest.
    for (int i = 0; i < built.size(); ++i)
        if (!DropItem(built.at(i), flow.items.at(i), &problem))
            return refuse(discard(QStringLiteral("items[%1]: %2").arg(i).arg(problem)));

    // From here on nothing is refused: the old flow goes, and the new items, all built and
    // dropped, take its place.
    scene->ClearFlow();
    // The stacking values are negative and rise towards 0: three items get -0.000003, -0.000002
    // and -0.000001, so the last in the file lies on top.
    for (int i = 0; i < built.size(); ++i) {
        // Placed before it joins the canvas: a move on the canvas is told to
        // every item that follows its scene position.
        built.at(i)->setPos(flow.items.at(i).position);
        // The file's order as stacking values, below any click's raise (0.01
        // and up), so that an item an undo brings back goes back to its place.
        built.at(i)->setZValue(double(i - built.size()) * 1e-6);
        scene->addItem(built.at(i));
        scene->IdOf(built.at(i));
    }
    // Joined only after all items are on the canvas, because Connect() takes the scene and the end
    // points from the ports.
    for (const FlowConnectionRecord &record : flow.connections)
        Connect(OutputPort(built.at(record.sourceItem), record.sourcePort),
                InputPort(built.at(record.destItem), record.destPort));
    logger->LogMessage(QStringLiteral("Flow opened from '%1': %2 items, %3 connections.")
                           .arg(path)
                           .arg(built.size())
                           .arg(flow.connections.size()));
    return true;
}
