/*
 * Writes the layout at the item's input port to a chosen GDSII file. Properties picks the file and
 * passes it to setOutputFileName; a later Execute takes the layout from the port, asks CutCopyOf
 * for a copy with smaller shapes, and gives the layout loader that copy or, without one, the input
 * itself. The input belongs to the item above and is not changed or deleted here, while a cut copy
 * lives only for the duration of one Execute.
 */
#include "FlowItem_Export.h"

#include "BasicLogger.h"
#include "FlowItemPort.h"
#include "Layout.h"
#include "LayoutFileType.h"
#include "LayoutLoader.h"
#include "MemoryReturn.h"
#include "RecentFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>

FlowItem_Export::FlowItem_Export(BasicLogger *logger) : FlowItem(EXPORT_ITEM, QStringLiteral("EXPORT"), logger, NONE) {}

bool FlowItem_Export::Drop()
{
    logger->LogMessage(QStringLiteral("'EXPORT-DROP' was called"));
    return true;
}

bool FlowItem_Export::Execute()
{
    logger->LogMessage(QStringLiteral("'EXPORT-EXECUTE' was called"));
    // Tested before the input, so an item without an output file succeeds even when nothing is
    // connected to it.
    if (outputFile.isEmpty())
        return true;

    // Mode NONE: the executor hands over nothing, so the layout is taken
    // from the input port, where the item above left it.
    Layout *input = inputPorts.isEmpty() ? nullptr : inputPorts.first()->layout;
    // Null covers both an item without input ports and a port where no layout was left. This check
    // and the next return before the loader is called, so a file already at the output path is not
    // touched.
    if (!input) {
        logger->LogError(QStringLiteral("Flow item '%1' has no layout at its input: nothing to write").arg(name));
        return false;
    }
    if (input->libraries.empty()) {
        logger->LogError(QStringLiteral("Flow item '%1' has an empty layout at its input: nothing to write").arg(name));
        return false;
    }

    // Started before the cutting, so the time logged at the end covers the copy and the cut as
    // well as the write.
    QElapsedTimer clock;
    clock.start();
    // Many readers refuse a boundary spread over several XY records: such
    // shapes are cut in a copy, which is written instead.
    Layout *cut = CutCopyOf(input);
    bool written = false;
    if (layoutLoader)
        written = layoutLoader->WriteLayoutToFile(outputFile, cut ? cut : input);
    else
        logger->LogError(LayoutWritingUnavailableMessage());
    // Done before the result is looked at, so the copy is released after a failed write too. Only
    // the copy may be deleted: the input is still owned elsewhere.
    if (cut) {
        MemoryReturn::LayoutReleased();
        DeleteLayout(cut);
    }
    // Also reached without a layout loader; the log then holds the reason first and this line
    // after it.
    if (!written) {
        logger->LogError(QStringLiteral("Failed to write layout to '%1'").arg(outputFile));
        return false;
    }
    logger->LogMessage(QStringLiteral("Layout written to '%1' in %2 ms.").arg(outputFile).arg(clock.elapsed()));
    return true;
}

// The caller owns a returned copy and must delete it. Null means "write the input": no limit is
// set, the library cannot cut, no shape is too large, or the cut failed.
Layout *FlowItem_Export::CutCopyOf(Layout *input)
{
    if (maxPoints <= 0 || !layoutLoader || !layoutLoader->func_CutLayout)
        return nullptr;
    // Looks for one oversize shape first, so that the usual layout is not copied for nothing. A
    // boundary may have one point more than a path, which leaves room for the closing point GDSII
    // repeats: with a limit of 8000, a boundary of 8001 points stays whole and one of 8002 is cut,
    // while a path is cut from 8001 on.
    bool oversize = false;
    for (const Library *library : input->libraries)
        for (const Element *element : library->elements)
            for (const Geometry *geometry : element->geometries)
                oversize = oversize
                        || (geometry->kind == BOUNDARY && geometry->points.size() > size_t(maxPoints) + 1)
                        || (geometry->kind == PATH && geometry->points.size() > size_t(maxPoints));
    if (!oversize)
        return nullptr;
    auto *copy = new Layout;
    layoutLoader->CopyLayout(input, copy);
    uint64_t count = 0;
    std::wstring problem;
    // A copy without libraries counts as failed and never reaches the cut. A failure is only a
    // warning: the copy is dropped and the export goes on with the uncut input.
    if (copy->libraries.empty() || !layoutLoader->func_CutLayout(copy, maxPoints, &count, &problem)) {
        logger->LogWarning(QStringLiteral("'%1' could not cut shapes of more than %2 points: written whole")
                               .arg(name)
                               .arg(maxPoints));
        DeleteLayout(copy);
        return nullptr;
    }
    logger->LogMessage(QStringLiteral("'%1' cut %2 shapes of more than %3 points into pieces.")
                           .arg(name)
                           .arg(count)
                           .arg(maxPoints));
    return copy;
}

bool FlowItem_Export::OpenResults()
{
    logger->LogMessage(QStringLiteral("'EXPORT-OPENRESULTS' was called"));
    return true;
}

bool FlowItem_Export::Reset()
{
    logger->LogMessage(QStringLiteral("'EXPORT-RESET' was called"));
    return true;
}

bool FlowItem_Export::Properties()
{
    logger->LogMessage(QStringLiteral("'EXPORT-PROPERTIES' was called"));
    // Opens in the folder of the current output file, or in the remembered export folder when none
    // is chosen yet.
    const QString directory =
        outputFile.isEmpty() ? RecentFolders::StartFolder(RecentFolders::Export) : QFileInfo(outputFile).absolutePath();
    QFileDialog dialog(nullptr, QCoreApplication::translate("FlowItem_Export", "Export Layout File"), directory,
                       QCoreApplication::translate("FlowItem_Export", "GDSII files (*.gds *.gdsii)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The reader takes only these extensions, so a name without one gets
    // ".gds" and the written file can be imported again.
    dialog.setDefaultSuffix(QStringLiteral("gds"));
    if (!outputFile.isEmpty())
        dialog.selectFile(QFileInfo(outputFile).fileName());
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        // Must come before Remember, which is given the outputFile set here.
        setOutputFileName(dialog.selectedFiles().first());
        RecentFolders::Remember(RecentFolders::Export, outputFile);
    }
    return true;
}

void FlowItem_Export::setOutputFileName(const QString &fileName)
{
    outputFile = fileName;
    // An empty name clears both text lines and the tool tip, so the item looks as it did before a
    // file was chosen.
    textLine1 = fileName.isEmpty() ? QString() : LayoutFileTypeLabel(fileName);
    textLine2 = QFileInfo(fileName).fileName();
    // As Import: the name elided to the item's width, the path as tool tip.
    setToolTip(fileName);
    // Schedules a repaint, so the new text lines show at once.
    update();
}

QString FlowItem_Export::GetInfoString()
{
    if (outputFile.isEmpty())
        return QStringLiteral("Export info string");
    return QStringLiteral("Export info string\nOutput file: %1").arg(outputFile);
}

QString FlowItem_Export::GetTypeName()
{
    return QStringLiteral("Export");
}
