#pragma once

// Flow documents: the flow file format (docs/flow-format.md) and the way
// between items on a canvas and their records (FlowRecord.h). This is the one
// place that knows what each standard item keeps from its drop; the items
// themselves carry no serialisation, because their class layout is shared
// with modules.
//
// Nothing here throws: failures come back as false with a one-line problem
// text, and a canvas is changed only when the whole file was valid.

#include "FlowRecord.h"
#include "UserModule.h"

#include <QByteArray>
#include <QString>

class BasicLogger;
class FlowItem;
class FlowItemConnection;
class FlowItemPort;
class FlowScene;

class FlowDocument {
public:
    static const QString FormatName;     // "Quenlo flow"
    static const int FormatVersion;      // the newest version this program reads and writes
    static const QString FileSuffix;     // "qflow"

    // The record of an item on `scene` (its id, type, name, position, module
    // and settings).
    static FlowItemRecord CaptureItem(FlowScene *scene, FlowItem *item);
    // The settings `item` holds, by setting name; those at their default
    // are left out.
    static QMap<QString, QString> SettingsOf(FlowItem *item);
    // The same as lines "name: value", for the item info view; empty when
    // the item holds none.
    static QString SettingsText(FlowItem *item);
    // Gives `item` the settings of its type from `settings`, an absent one
    // as empty (no file, no stored choice), as an opened flow does. An
    // executed item whose settings change is reset first.
    static void ApplySettings(FlowItem *item, const QMap<QString, QString> &settings);
    // The order of the items of a captured canvas.
    enum class ItemOrder { Ids, Stacking /* bottom first */ };
    // The whole canvas: items in the given order, connections by id.
    static FlowRecord CaptureFlow(FlowScene *scene, ItemOrder order = ItemOrder::Ids);
    // The connections that touch any of `items`, each once.
    static QVector<FlowConnectionRecord> ConnectionsOf(FlowScene *scene, const QList<FlowItem *> &items);

    // A new item, not on any scene, built from `record` the way a drop
    // builds it, with the stored settings in place of the drop's dialog; the
    // item's own Drop() runs for every other item (Edit copies its template
    // again). Null, with `problem` set, when that cannot be done.
    static FlowItem *BuildItem(const FlowItemRecord &record, BasicLogger *logger, const UserModuleList *modules,
                               QString *problem);
    // Joins an output port to an input port as the editor does, handing on
    // an executed source's layout; returns the new connection (on the scene
    // of the ports, owned by them).
    static FlowItemConnection *Connect(FlowItemPort *source, FlowItemPort *dest);
    // The port a record names, or null.
    static FlowItemPort *OutputPort(FlowItem *item, int index);
    static FlowItemPort *InputPort(FlowItem *item, int index);

    // The file's bytes. Paths below `flowFolder` are stored relative to it.
    static QByteArray Write(const FlowRecord &flow, const QString &flowFolder);
    // Reads and checks a file's bytes into `flow` (item ids are indexes);
    // relative paths are taken from `flowFolder`. False with the first
    // problem when anything is wrong; `flow` is then unspecified.
    static bool Read(const QByteArray &bytes, const QString &flowFolder, const UserModuleList *modules,
                     FlowRecord *flow, QString *problem);

    // Saves the canvas to `path` through a temporary file in the same folder
    // that replaces the old file only once complete. Logs the outcome.
    static bool Save(FlowScene *scene, const QString &path);
    // Replaces the canvas by the flow in `path` and empties the undo
    // history. On any problem logs one error and leaves the canvas as it was.
    static bool Open(FlowScene *scene, const QString &path);
    // Open's two halves: reading and checking the file (refusing what is
    // not a regular file), then building the items of `flow` and placing
    // them on the canvas, the item at index i with the id i + 1 (`path`
    // names the flow in messages).
    static bool ReadFile(const QString &path, const UserModuleList *modules, FlowRecord *flow, QString *problem);
    static bool Place(FlowScene *scene, const FlowRecord &flow, const QString &path);

    // Whether `key` is a setting of the item type and `value` one it takes
    // (empty: none, which a required setting refuses); `isPath` tells a file
    // path from text. False with the reason otherwise.
    static bool CheckSetting(int itemType, const QString &key, const QString &value, bool *isPath,
                             QString *problem);
};
