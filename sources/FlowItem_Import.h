#pragma once

#include "FlowItem.h"

#include <QDateTime>
#include <QString>

// Brings a layout into a flow: the layout file (and optionally a Cadence
// technology file that names its layers, a layers mask and the boxes option)
// is chosen when the item is dropped and changed with its settings button;
// every execution reads the file afresh into the item's own (NEW) layout
// through the layout library, keeps what the mask selects, and hands it on.
class FlowItem_Import : public FlowItem {
public:
    explicit FlowItem_Import(BasicLogger *logger);

    // Asks for the files; false when the dialog is cancelled, and the drop
    // is then undone.
    bool Drop() override;
    // Reads the layout file into `layout` and applies the technology file.
    // False when the file could not be read; a technology file that cannot
    // be opened is reported but does not fail the execution.
    bool Execute() override;
    // Shows `layout` in the main window's layout viewer.
    bool OpenResults() override;
    bool Reset() override;
    bool Properties() override;
    QString GetInfoString() override;
    QString GetTypeName() override;

    // Takes a layout file as the dialog's OK does: the type label, the file
    // name and size shown on the item follow it. Drop and the opening of a
    // flow file both come through here.
    void SetLayoutFile(const QString &path);

    // Whether the layout file is not the one the last execution read: its
    // size or modification time differ, or it is gone. False before any read.
    bool FileChangedSinceRead() const;

    QString layoutFilePath;   // as typed or chosen in the dialog
    QString layoutFileName;   // file name part of layoutFilePath
    QString techFilePath;     // empty: layers are not named
    qint64 layoutFileSize = 0; // bytes, when the dialog was accepted
    // What is kept of the file, a layer expression; AllLayers keeps all.
    QString layersMask = AllLayers;
    // Store rectangle boundaries as boxes (BoundaryBoxes.h).
    bool boxes = false;

    static inline const QString AllLayers = QStringLiteral("*");

private:
    // The settings dialog, filled with the item's settings; true on OK,
    // when they are taken.
    bool AskForSettings();
    // The mask and boxes option on the layout just read; false, with an
    // error, when the mask selects none of its layers.
    bool ApplyMaskAndBoxes();

    // The file as the last successful execution found it (size -1: none).
    qint64 readSize = -1;
    QDateTime readModified;
};
