#pragma once

// Flow items, a logger and helpers for tests of the flow canvas. Only the
// shared declarations are used, so the tests of the item base as a module
// compiles it can use this header as well.

#include "BasicLogger.h"
#include "FlowItem.h"
#include "FlowItemConnection.h"
#include "FlowItemPort.h"
#include "Layout.h"
#include "WindowAnswer.h"

#include <QApplication>
#include <QGraphicsScene>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStringList>
#include <QStyleOptionGraphicsItem>
#include <QTimer>
#include <QtTest>

#include <functional>

// Keeps every line as the program's log shows it.
class RecordingLogger final : public BasicLogger {
public:
    void LogMessage(const QString &text) override { lines << text; }
    void LogWarning(const QString &text) override { lines << QStringLiteral("[warning] : ") + text; }
    void LogError(const QString &text) override { lines << QStringLiteral("[error] : ") + text; }

    QStringList lines;
};

// Gives a layout one library "LIB" with one element "TOP" holding one
// rectangle on layer 1, indexed as the layout library indexes it.
inline void FillLayout(Layout *layout)
{
    auto *library = new Library;
    library->name = "LIB";
    library->dbUnitInUserUnits = 0.001;
    library->dbUnitInMeters = 1e-9;
    auto *element = new Element;
    element->name = "TOP";
    auto *rect = new BoundaryGeometry;
    rect->layer = 1;
    rect->points = {{0, 0}, {100, 0}, {100, 50}, {0, 50}, {0, 0}};
    element->geometries.push_back(rect);
    element->maxX = 100;
    element->maxY = 50;
    library->elements.push_back(element);
    library->layers.push_back(Layer{1, {}, {rect}});
    library->maxX = 100;
    library->maxY = 50;
    layout->libraries.push_back(library);
}

// An item whose operations note their calls ("EXECUTE A", "RESET A", ...)
// in a journal shared by the items of a test, and answer as the test sets.
class TestItem : public FlowItem {
public:
    TestItem(const QString &name, BasicLogger *logger, int mode, QStringList *journal)
        : FlowItem(USER_DEFINED_ITEM, name, logger, mode), journal(journal)
    {
    }
    // Noted before the base destroys the ports, so a reset this causes
    // downstream is noted after it.
    ~TestItem() override { Note("DELETE"); }

    bool Drop() override { return Note("DROP"), true; }
    bool Execute() override
    {
        Note("EXECUTE");
        return onExecute ? onExecute(this) : executeResult;
    }
    bool OpenResults() override { return Note("OPEN"), openResult; }
    bool Reset() override { return Note("RESET"), resetResult; }
    bool Properties() override { return Note("PROPERTIES"), true; }
    QString GetInfoString() override { return QStringLiteral("Test item ") + name; }
    QString GetTypeName() override { return QStringLiteral("Test"); }

    // Makes Execute give the item's (NEW) layout one library, as a reader
    // would, so that items below can copy or link it.
    void ProduceLayout()
    {
        onExecute = [](TestItem *item) {
            FillLayout(item->layout);
            return true;
        };
    }

    bool executeResult = true;
    bool openResult = true;
    bool resetResult = true;
    std::function<bool(TestItem *)> onExecute;

private:
    void Note(const char *operation)
    {
        if (journal)
            *journal << QLatin1String(operation) + QLatin1Char(' ') + name;
    }

    QStringList *journal;
};

// A scene with its items, the log they write to and the journal of their
// operations. The scene is declared last, so it and its items go first.
class TestFlow {
public:
    // An item below the previous one, with the given ports.
    TestItem *Add(const QString &name, int mode, int inputs = 1, bool output = true)
    {
        auto *item = new TestItem(name, &logger, mode, &journal);
        for (int i = 0; i < inputs; ++i)
            item->AddInputPort();
        if (output)
            item->AddOutputPort();
        item->setPos(0, 100 * count++);
        scene.addItem(item);
        return item;
    }

    // Joins the output port of `from` to an input port of `to` as the
    // scene's editing completes a connection: both ports list it, and a
    // layout at the output is handed on.
    FlowItemConnection *Connect(FlowItem *from, FlowItem *to, int input = 0)
    {
        auto *connection = new FlowItemConnection;
        connection->sourcePort = from->outputPorts.first();
        connection->destPort = to->inputPorts.at(input);
        connection->sourcePort->connections.append(connection);
        connection->destPort->connections.append(connection);
        connection->destPort->layout = connection->sourcePort->layout;
        connection->startPoint = connection->sourcePort->scenePos();
        connection->endPoint = connection->destPort->scenePos();
        connection->UpdatePath();
        scene.addItem(connection);
        return connection;
    }

    // Every layout pointer held on the canvas, by ports and by items.
    QList<Layout *> LayoutPointers() const
    {
        QList<Layout *> pointers;
        for (QGraphicsItem *graphicsItem : scene.items()) {
            if (graphicsItem->type() == FlowItemPortGraphicsType)
                pointers << static_cast<FlowItemPort *>(graphicsItem)->layout;
            else if (graphicsItem->type() == FlowItemGraphicsType)
                pointers << static_cast<FlowItem *>(graphicsItem)->layout;
        }
        return pointers;
    }

    int Count(int graphicsType) const
    {
        int n = 0;
        for (QGraphicsItem *graphicsItem : scene.items())
            n += graphicsItem->type() == graphicsType;
        return n;
    }

    QStringList journal;
    RecordingLogger logger;
    QGraphicsScene scene;

private:
    int count = 0;
};

// Chooses `entry` in the next popup menu, or closes the menu when it has no
// such entry; the entries shown are stored in `shown`. Install it before the
// event that opens the menu. A menu that never appears is left to the test.
inline WindowAnswer *AnswerPopupMenu(const QString &entry, QStringList *shown)
{
    const auto ready = [](QWidget *window) {
        return qobject_cast<QMenu *>(window) && QApplication::activePopupWidget() == window;
    };
    return new WindowAnswer(ready, [=](QWidget *window) {
        auto *menu = static_cast<QMenu *>(window);
        bool found = false;
        for (QAction *action : menu->actions()) {
            *shown << action->text();
            if (!entry.isEmpty() && action->text() == entry) {
                menu->setActiveAction(action);
                found = true;
            }
        }
        QTest::keyClick(menu, found ? Qt::Key_Return : Qt::Key_Escape);
    });
}

// A click on a point of a view's viewport. A press the scene leaves ignored
// (a flow item's buttons) is expected here, not reported.
inline void ClickViewport(QWidget *viewport, Qt::MouseButton button, const QPoint &at)
{
    const QPoint global = viewport->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, button, button, Qt::NoModifier);
    QApplication::sendEvent(viewport, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, button, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &release);
}

// Paints a graphics item alone into an image that covers `area` in item
// coordinates.
inline QImage Render(QGraphicsItem *item, const QRectF &area)
{
    QImage image(area.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.translate(-area.topLeft());
    QStyleOptionGraphicsItem option;
    item->paint(&painter, &option, nullptr);
    return image;
}

// Pixels of white text on a port: the fills and pens have little green, so
// even the glyphs' blended edges stand out.
inline int CountWhitish(const QImage &image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixelColor(x, y).green() >= 100;
    return n;
}

inline int CountPixels(const QImage &image, const QColor &colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixelColor(x, y) == colour;
    return n;
}
