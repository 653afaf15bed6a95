/*
 * Reads a layout file into the item's new layout and prepares it for the flow. AskForSettings,
 * shared by Drop and Properties, fills in the paths, the layers mask and the boxes option; Execute
 * then reads the file, maps layers by the tech file, and leaves the mask and the boxes to
 * ApplyMaskAndBoxes. A successful read also records the file's size and time, which
 * FileChangedSinceRead compares with the file on disk.
 */
#include "FlowItem_Import.h"

#include "BasicLogger.h"
#include "BoundaryBoxes.h"
#include "Dlg_Import.h"
#include "LayerExpression.h"
#include "LayoutReduction.h"
#include "LogText.h"
#include "Layout.h"
#include "LayoutFileType.h"
#include "LayoutLoader.h"
#include "LayoutViewerDisplay.h"
#include "MemoryReturn.h"
#include "TechFile.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>

FlowItem_Import::FlowItem_Import(BasicLogger *logger) : FlowItem(IMPORT_ITEM, QStringLiteral("IMPORT"), logger, NEW) {}

bool FlowItem_Import::Drop()
{
    logger->LogMessage(QStringLiteral("'IMPORT-DROP' was called"));
    // Cancelling the dialog makes the drop itself fail, unlike in Properties.
    return AskForSettings();
}

bool FlowItem_Import::AskForSettings()
{
    Dlg_Import dialog;
    // The dialog starts from the current values, so accepting it untouched keeps them.
    dialog.layoutEdit->setText(layoutFilePath);
    dialog.mappingEdit->setText(techFilePath);
    dialog.layersMaskEdit->setText(layersMask);
    dialog.boxesCheckBox->setChecked(boxes);
    if (dialog.exec() != QDialog::Accepted)
        return false;

    // An unchanged path is not set again, so the size and labels stay those taken when the file
    // was chosen.
    if (dialog.layoutEdit->text() != layoutFilePath)
        SetLayoutFile(dialog.layoutEdit->text());
    techFilePath = dialog.mappingEdit->text();
    // Stored in the spelling the expression itself produces, because ApplyMaskAndBoxes compares
    // this text with AllLayers.
    layersMask = LayerExpression::Parse(dialog.layersMaskEdit->text(), nullptr).Text();
    boxes = dialog.boxesCheckBox->isChecked();
    return true;
}

void FlowItem_Import::SetLayoutFile(const QString &path)
{
    layoutFilePath = path;
    textLine1 = LayoutFileTypeLabel(layoutFilePath);
    const QFileInfo file(layoutFilePath);
    layoutFileName = file.fileName();
    layoutFileSize = file.size();
    textLine2 = layoutFileName;
    // The item shows the name elided to its width; the tool tip the path.
    setToolTip(layoutFilePath);
}

bool FlowItem_Import::Execute()
{
    logger->LogMessage(QStringLiteral("'IMPORT-EXECUTE' was called"));

    QElapsedTimer clock;
    clock.start();
    // The layout library needs a layout to fill and judges nothing else; an
    // empty path would "succeed" against the empty name of a fresh layout.
    // The read runs on a worker while the window waits; the user may cancel.
    bool cancelled = false;
    // Taken before the read: a change made while it runs shows at the next run.
    const QFileInfo before(layoutFilePath);
    // Without a layout, a loader or a path the read is skipped and cancelled stays false; the
    // check further down then reports the failure.
    if (layout && layoutLoader && !layoutFilePath.isEmpty())
        cancelled = !layoutLoader->ReadLayoutInBackground(layoutFilePath, layout);
    // Taken here so that the logged time leaves out mapping, masking and boxes.
    const qint64 elapsed = clock.elapsed();
    if (cancelled) {
        // Not handed on yet, so nothing else points at it.
        MemoryReturn::LayoutReleased();
        // The pointer is cleared right after, so that OpenResults, which tests it, does not show a
        // deleted layout.
        DeleteLayout(layout);
        layout = nullptr;
        logger->LogWarning(QStringLiteral("Reading layout from '%1' was cancelled").arg(layoutFilePath));
        return false;
    }

    // The read call tells only whether it was cancelled. Success shows in the layout's fileName,
    // which must equal the requested path.
    const bool read =
        layout && !layoutFilePath.isEmpty() && layout->fileName == layoutFilePath.toStdWString();
    if (!read) {
        logger->LogError(QStringLiteral("Failed to read layout from '%1'").arg(layoutFilePath));
        // The library's reason, on a line of its own, when it can tell.
        if (layout && layoutLoader && !layoutLoader->lastReadFailure.isEmpty())
            logger->LogError(layoutLoader->lastReadFailure);
        return false;
    }
    // Recorded only after a successful read and from the state before it: if the file is rewritten
    // while being read, its new size or time differs from these values.
    readSize = before.size();
    readModified = before.lastModified();
    logger->LogMessage(QStringLiteral("Input file '%1' (GDSII format) readed successfully.").arg(layoutFilePath));
    logger->LogMessage(QStringLiteral("Layout read in %2 ms.").arg(elapsed));

    // A tech file that cannot be applied is logged, but the run goes on with the file's own layer
    // numbers. Mapping comes before the mask, so the mask must name mapped layers: if layer 7
    // becomes 3, it has to say 3.
    if (!techFilePath.isEmpty() && !ApplyTechFile(techFilePath, layout))
        logger->LogError(QStringLiteral("Can't open tech file '%1'. Layers will not be mapped.").arg(techFilePath));
    return ApplyMaskAndBoxes();
}

bool FlowItem_Import::ApplyMaskAndBoxes()
{
    if (layersMask != AllLayers) {
        QString problem;
        const LayerExpression mask = LayerExpression::Parse(layersMask, &problem);
        const QStringList pairs = LayerDatatypePairs(*layout);
        bool selectsAny = false;
        for (const QString &pair : pairs) {
            const int slash = pair.indexOf(QLatin1Char('/'));
            // Splits text such as "12/4" at the slash, index 2, into layer 12 and datatype 4.
            selectsAny = selectsAny || mask.Selects(pair.left(slash).toInt(), pair.mid(slash + 1).toInt());
        }
        // Fails before anything is removed, so a mask that fits no layer does not hand on an
        // emptied layout as a success.
        if (!selectsAny) {
            logger->LogError(QStringLiteral("'%1': the layers mask '%2' selects none of the layers of '%3' (%4)")
                                 .arg(name, QuotedText(layersMask), QuotedText(layoutFilePath),
                                      QuotedText(pairs.join(QLatin1Char(',')))));
            return false;
        }
        ReduceLayoutToSelection(layout, mask);
        logger->LogMessage(QStringLiteral("'%1' kept the layers %2 of the file.").arg(name, mask.Text()));
    }
    // Runs after the mask, so only rectangles on kept layers are converted and counted.
    if (boxes) {
        const size_t converted = ConvertRectanglesToBoxes(layout);
        logger->LogMessage(QStringLiteral("'%1' stored %2 rectangles as boxes.").arg(name).arg(converted));
    }
    return true;
}

// Answers false while readSize is negative, as there is no read to compare with. After a read, a
// file that is gone counts as changed, and so does one of equal size with another modification
// time.
bool FlowItem_Import::FileChangedSinceRead() const
{
    if (readSize < 0)
        return false;
    const QFileInfo now(layoutFilePath); // not cached: asks the file system
    return !now.exists() || now.size() != readSize || now.lastModified() != readModified;
}

bool FlowItem_Import::OpenResults()
{
    logger->LogMessage(QStringLiteral("'IMPORT-OPENRESULTS' was called"));
    if (layout)
        ShowLayoutInViewer(layout);
    return true;
}

bool FlowItem_Import::Reset()
{
    logger->LogMessage(QStringLiteral("'IMPORT-RESET' was called"));
    return true;
}

bool FlowItem_Import::Properties()
{
    logger->LogMessage(QStringLiteral("'IMPORT-PROPERTIES' was called"));
    // The result is ignored: cancelling keeps the old settings and is no failure here.
    AskForSettings();
    return true;
}

QString FlowItem_Import::GetInfoString()
{
    // The type shown is textLine1, the label SetLayoutFile derived from the path, and the size is
    // the one taken at that time, not at the last read.
    return QStringLiteral("File name: %1\nFile type: %2 (based on extension)\nFile size: %3")
        .arg(layoutFileName, textLine1, QString::number(layoutFileSize));
}

QString FlowItem_Import::GetTypeName()
{
    return QStringLiteral("Import");
}
