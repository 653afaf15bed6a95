#pragma once

// Helpers for the tests of flow documents and undo: a working folder laid
// out as the program's (templates/, modules/ with the DUMP module), a small
// GDSII fixture, canvases described as text, and answers to the dialogs a
// run opens.

#include "AppTestSupport.h"
#include "FlowCanvasTestSupport.h"
#include "GdsWriter.h"
#include "LayoutItemDialogAnswers.h"

#include "Dlg_Extract.h"
#include "Dlg_Map.h"
#include "FlowDocument.h"
#include "FlowItem_Import.h"
#include "FlowItemDragRecord.h"
#include "FlowRun.h"
#include "FlowWidget.h"
#include "LayoutViewer.h"
#include "MainWindow.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSet>

#include <algorithm>
#include <fstream>

// A GDSII file of one library with one element holding rectangles on
// layers 1 and 2.
inline bool WriteTwoLayerGds(const QString &path)
{
    gdsw::GdsWriter gds;
    gds.Header().BeginLibrary("LIB");
    gds.BeginStructure("TOP");
    gds.Rect(1, 0, 0, 100, 100);
    gds.Rect(2, 200, 0, 300, 100);
    gds.EndStructure();
    gds.EndLibrary();
    std::ofstream out(QFile::encodeName(path).constData(), std::ios::binary);
    out.write(reinterpret_cast<const char *>(gds.Data().data()), static_cast<std::streamsize>(gds.Size()));
    return out.good();
}

// Lays out the working folder the main window expects: the Edit template
// and, when `withDumpModule`, the DUMP module in modules/. Recent flows go
// to a settings folder inside it.
inline bool PrepareWorkFolder(const QString &folder, bool withDumpModule)
{
    QDir dir(folder);
    if (!dir.mkpath(QStringLiteral("templates"))
        || !QFile::copy(QStringLiteral(QUENLO_EDIT_TEMPLATE), dir.filePath(QStringLiteral("templates/Empty.bin.gds"))))
        return false;
    if (withDumpModule
        && (!dir.mkpath(QStringLiteral("modules"))
            || !QFile::link(QStringLiteral(QUENLO_DUMP_MODULE_PATH),
                            dir.filePath(QStringLiteral("modules/libQuenlo_DLL_FlowItem.so")))))
        return false;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.filePath(QStringLiteral("settings")));
    return true;
}

// Everything a flow record holds, one line per item and connection, plus
// what the item shows; `showTempFile` false leaves out the Edit item's
// temporary file name, which differs from drop to drop.
inline QStringList Describe(FlowScene *scene, bool showTempFile = true)
{
    QStringList lines;
    const FlowRecord flow = FlowDocument::CaptureFlow(scene);
    for (const FlowItemRecord &record : flow.items) {
        FlowItem *item = scene->ItemById(record.id);
        QStringList settings;
        for (auto it = record.settings.begin(); it != record.settings.end(); ++it)
            settings << it.key() + QLatin1Char('=') + it.value();
        const bool hideLine2 = !showTempFile && record.itemType == EDIT_ITEM;
        lines << QStringLiteral("#%1 type %2 %3 at (%4, %5) module '%6' tile '%7' {%8} | %9 | %10 | in %11 out %12 "
                                "mode %13 state %14 colour %15 info '%16'")
                     .arg(record.id)
                     .arg(record.itemType)
                     .arg(record.name)
                     .arg(record.position.x())
                     .arg(record.position.y())
                     .arg(record.moduleFile, record.moduleTile, settings.join(QLatin1Char(' ')), item->textLine1,
                          hideLine2 ? QStringLiteral("<temp>") : item->textLine2)
                     .arg(item->inputPorts.size())
                     .arg(item->outputPorts.size())
                     .arg(item->layoutOwnershipMode)
                     .arg(item->state)
                     .arg(item->headerColor.name(), item->GetInfoString().replace(QLatin1Char('\n'), QLatin1Char('/')));
    }
    for (const FlowConnectionRecord &record : flow.connections)
        lines << QStringLiteral("#%1.out%2 -> #%3.in%4")
                     .arg(record.sourceItem)
                     .arg(record.sourcePort)
                     .arg(record.destItem)
                     .arg(record.destPort);
    std::sort(lines.begin() + flow.items.size(), lines.end());
    return lines;
}

// The layouts that items own, and every place that points at a layout: no
// port, no linking item and not the viewer may point at a layout that no
// item owns (which would be a released one). Answers the first stray
// pointer found, or an empty text.
inline QString StrayLayoutPointer(FlowScene *scene)
{
    QSet<const Layout *> owned;
    const QList<FlowItem *> items = FlowItemsOf(scene);
    for (FlowItem *item : items)
        if (item->layout && (item->layoutOwnershipMode == NEW || item->layoutOwnershipMode == COPY))
            owned.insert(item->layout);
    for (FlowItem *item : items) {
        if (item->layoutOwnershipMode == LINK && item->layout && !owned.contains(item->layout))
            return QStringLiteral("the linking item %1").arg(item->name);
        for (const QVector<FlowItemPort *> *ports : {&item->inputPorts, &item->outputPorts})
            for (FlowItemPort *port : *ports)
                if (port->layout && !owned.contains(port->layout))
                    return QStringLiteral("a port of %1").arg(item->name);
    }
    if (MainWindow::instance && MainWindow::instance->layoutViewer->layout
        && !owned.contains(MainWindow::instance->layoutViewer->layout))
        return QStringLiteral("the layout viewer");
    return QString();
}

// While it exists, answers every Extract dialog by ticking its first layer
// and every Map dialog as it stands, both with OK.
class RunDialogAnswers {
public:
    RunDialogAnswers()
    {
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [] {
            QWidget *modal = QApplication::activeModalWidget();
            if (auto *extract = qobject_cast<Dlg_Extract *>(modal)) {
                if (extract->layersList && extract->layersList->count() > 0)
                    extract->layersList->item(0)->setCheckState(Qt::Checked);
                extract->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
            } else if (auto *map = qobject_cast<Dlg_Map *>(modal)) {
                map->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
            }
        });
        timer.start();
    }

private:
    QTimer timer;
};

// The lines of a run as they can be compared between two runs: without the
// measured times.
inline QStringList WithoutTimes(const QStringList &lines)
{
    QStringList kept;
    static const QRegularExpression writeTime(QStringLiteral("^(Layout written to '.*') in \\d+ ms\\.$"));
    for (const QString &line : lines)
        if (!line.startsWith(QLatin1String("Layout read in ")) && !line.startsWith(QLatin1String("Copying layout for ")))
            kept << QString(line).replace(writeTime, QStringLiteral("\\1"));
    return kept;
}

// Drags an item with the left button held through the moves (the test
// library's own moves carry no button, so they move nothing).
inline void DragItemOnView(QGraphicsView *view, FlowItem *item, const QPointF &by)
{
    const QPoint from = view->mapFromScene(item->pos());
    const QPoint to = view->mapFromScene(item->pos() + by);
    QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, from);
    for (const QPoint &at : {(from + to) / 2, to}) {
        QMouseEvent move(QEvent::MouseMove, at, view->viewport()->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &move);
    }
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, to);
}

// Drops an item of `itemType` (a user item: `userItemId`) at `offset` from
// the middle of the main window's canvas, answering Import's dialog with
// `layoutPath` and `techPath`; the new item, or null.
inline FlowItem *DropOnCanvas(MainWindow *window, int itemType, const QPoint &offset, const QString &layoutPath,
                              const QString &techPath = QString(), int userItemId = 0)
{
    FlowWidget *view = window->flowWidget;
    const QList<FlowItem *> before = FlowItemsOf(view->scene);
    if (itemType == IMPORT_ITEM)
        AnswerImport(layoutPath, techPath);
    const QPoint at = view->viewport()->rect().center() + offset;
    if (!DropOnView(view, FlowItemMimeType, EncodeFlowItemDragRecord(itemType, userItemId), at))
        return nullptr;
    for (FlowItem *item : FlowItemsOf(view->scene))
        if (!before.contains(item))
            return item;
    return nullptr;
}

// Runs the window's flow with a watcher that rejects any dialog; whether
// one was shown.
inline bool RunAskedAnything(MainWindow *window)
{
    bool asked = false;
    WindowAnswer *answer = OnModal([&asked](QWidget *modal) {
        asked = true;
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
    });
    window->OnMenu_Flow_Run();
    answer->Withdraw();
    return asked;
}
