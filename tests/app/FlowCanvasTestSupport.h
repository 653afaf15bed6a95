#pragma once

// A flow canvas for tests: a real FlowWidget with a Logger writing into a
// real console, simulated drops (DragEnter, DragMove, Drop to the viewport)
// and mouse gestures on ports.

#include "ConsoleWidget.h"
#include "FlowItem.h"
#include "FlowItemConnection.h"
#include "FlowItemDragRecord.h"
#include "FlowItemPort.h"
#include "FlowScene.h"
#include "FlowWidget.h"
#include "Layout.h"
#include "Logger.h"
#include "TestFlowItems.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTextEdit>
#include <QtTest>

// Joins an output port to an input port as the scene's editing does.
inline void Join(FlowItemPort *output, FlowItemPort *input)
{
    auto *connection = new FlowItemConnection;
    output->scene()->addItem(connection);
    connection->sourcePort = output;
    connection->destPort = input;
    output->connections << connection;
    input->connections << connection;
}

// Joins the first output of `from` to the first input of `to`, and hands on
// the layout `from` holds now, as a run would.
inline void Join(FlowItem *from, FlowItem *to)
{
    Join(from->outputPorts.first(), to->inputPorts.first());
    to->inputPorts.first()->layout = from->outputPorts.first()->layout;
}

// The lines the console's log view holds, as the user reads them.
inline QStringList LogLines(ConsoleWidget *console)
{
    const QString text = console->logView->toPlainText();
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

// Drops `payload` of `mimeType` on a view as a drag ends there: DragEnter,
// DragMove and Drop to its viewport. Answers whether the drop was accepted.
inline bool DropOnView(QGraphicsView *view, const QString &mimeType, const QByteArray &payload, const QPoint &pos)
{
    QMimeData data;
    data.setData(mimeType, payload);
    QDragEnterEvent enter(pos, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &enter);
    QDragMoveEvent move(pos, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &move);
    QDropEvent dropEvent(pos, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &dropEvent);
    return dropEvent.isAccepted();
}

// A left-button drag on a view from one point to another, with one move on
// the way.
inline void DragOnView(QGraphicsView *view, const QPoint &from, const QPoint &to)
{
    QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(view->viewport(), (from + to) / 2);
    QTest::mouseMove(view->viewport(), to);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, to);
}

// Draws a connection with the mouse from one port to another.
inline void DragBetweenPorts(QGraphicsView *view, FlowItemPort *from, FlowItemPort *to)
{
    DragOnView(view, view->mapFromScene(from->scenePos()), view->mapFromScene(to->scenePos()));
}

class TestCanvas {
public:
    TestCanvas() : console(nullptr)
    {
        logger.console = &console;
        view = new FlowWidget(nullptr, &logger, &modules);
        view->resize(800, 600);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view));
    }
    ~TestCanvas()
    {
        delete view;
        logger.console = nullptr;
    }

    QStringList lines() { return LogLines(&console); }
    void clearLog() { console.logView->clear(); }

    // Drops at a view position; answers whether the drop was accepted.
    bool drop(const QString &mimeType, const QByteArray &payload, const QPoint &pos)
    {
        return DropOnView(view, mimeType, payload, pos);
    }
    bool dropRecord(int itemType, int userItemId, const QPoint &pos)
    {
        return drop(FlowItemMimeType, EncodeFlowItemDragRecord(itemType, userItemId), pos);
    }

    // Adds an item built in the test at a scene position.
    template <class Item> Item *add(Item *item, const QPointF &scenePos)
    {
        view->scene->addItem(item);
        item->setPos(scenePos);
        return item;
    }

    QPoint viewPos(const QPointF &scenePos) { return view->mapFromScene(scenePos); }
    QPoint viewPos(QGraphicsItem *item) { return viewPos(item->scenePos()); }

    void drag(const QPoint &from, const QPoint &to) { DragOnView(view, from, to); }
    void connect(FlowItemPort *from, FlowItemPort *to) { drag(viewPos(from), viewPos(to)); }

    void pressKey(Qt::Key key) { QTest::keyClick(view, key); }

    QList<FlowItem *> flowItems()
    {
        QList<FlowItem *> items;
        for (QGraphicsItem *item : view->scene->items(Qt::DescendingOrder))
            if (item->type() == FlowItemGraphicsType)
                items << static_cast<FlowItem *>(item);
        return items;
    }
    int connectionCount()
    {
        int count = 0;
        for (QGraphicsItem *item : view->scene->items())
            count += item->type() == FlowItemConnectionGraphicsType;
        return count;
    }

    Logger logger;
    ConsoleWidget console;
    UserModuleList modules;
    FlowWidget *view;
};

// A flow item of the test: logs its operations as the standard items do
// ("'NAME-EXECUTE' was called"); an input item (type Import) fills its new
// layout with one library when `fillsLayout` is set.
class ScriptedItem : public FlowItem {
public:
    ScriptedItem(int itemType, const QString &name, BasicLogger *logger, int mode)
        : FlowItem(itemType, name, logger, mode)
    {
    }
    bool Drop() override { return Called("DROP"), true; }
    bool Execute() override
    {
        Called("EXECUTE");
        if (fillsLayout && layout)
            FillLayout(layout);
        return executeResult;
    }
    bool OpenResults() override { return Called("OPENRESULTS"), true; }
    bool Reset() override { return Called("RESET"), true; }
    bool Properties() override { return Called("PROPERTIES"), true; }
    QString GetInfoString() override { return name + QStringLiteral(" info"); }
    QString GetTypeName() override { return QStringLiteral("Scripted"); }

    bool fillsLayout = false;
    bool executeResult = true;

private:
    void Called(const char *operation)
    {
        logger->LogMessage(QStringLiteral("'%1-%2' was called").arg(name, QLatin1String(operation)));
    }
};

// An input item producing a non-empty layout, with an output port.
inline ScriptedItem *NewSource(const QString &name, BasicLogger *logger)
{
    auto *item = new ScriptedItem(IMPORT_ITEM, name, logger, NEW);
    item->fillsLayout = true;
    item->AddOutputPort();
    return item;
}
