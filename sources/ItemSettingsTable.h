#pragma once

// The settings of each item type that a flow file keeps, with how each is
// read from an item, put into one and checked; FlowDocument writes, reads
// and checks flows by this table, undo records use it too.

#include <QString>

#include <vector>

class FlowItem;

// What an item type keeps from its drop or its settings button: file paths,
// each under its own setting name. Undo records use the same table, so an
// item brought back by an undo has these settings again.
struct PathSetting {
    int itemType;
    const char *key;
    bool required;
    QString (*get)(FlowItem *item);
    void (*set)(FlowItem *item, const QString &path);
    // Not a path: text kept as it is, which `check` (when given) accepts or
    // refuses with the reason.
    bool text = false;
    QString (*check)(const QString &value) = nullptr;
};

const std::vector<PathSetting> &ItemSettings();
