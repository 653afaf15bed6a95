// The flow item base with its ports and connections: geometry, buttons,
// context menu, painting, removal and the reset cascade, and one item's
// execution step in every layout ownership mode.

#include "AppTestSupport.h"
#include "TestFlowItems.h"

#include "LayoutLoader.h"

#include <QContextMenuEvent>
#include <QGraphicsView>
#include <QPen>
#include <QRegularExpression>
#include <QThread>
#include <QtTest>

namespace {

// The pen and the connected fill are the same colour, so a connected port shows one solid tone.
// The free fill differs from them in its red part alone, 245 against 145.
const QColor kPortPen(145, 23, 32);
const QColor kConnectedPortFill(145, 23, 32);
const QColor kFreePortFill(245, 23, 32);
// Serves both as an expected pixel colour and as the background under the buttons in ButtonOnBody,
// so a change of the body colour has to be made in this one place.
const QColor kBodyFill(152, 152, 152);

// The layouts released while it is installed, with the number of libraries
// each still had when it was announced (read before the release, so a late
// announcement is caught by the address sanitizer).
QList<Layout *> releasedLayouts;
// Runs parallel to releasedLayouts: entries with the same index belong to the same release, so
// both lists are filled and cleared together.
QList<size_t> releasedLibraryCounts;

// Installed in FlowItem::layoutReleaseObserver by the tests that watch releases. It is a plain
// function without captured state, which is why it writes to lists at file scope.
void RecordRelease(Layout *layout)
{
    // The pointer is kept for comparing addresses. Once the release has gone through it dangles,
    // so tests must not dereference an entry of this list.
    releasedLayouts << layout;
    releasedLibraryCounts << layout->libraries.size();
}

// An image of a button as the item draws it on its body.
QImage ButtonOnBody(const QString &resource)
{
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    // The body colour goes in before the icon so that transparent or half transparent icon pixels
    // blend with it just as they do on the painted item. Comparing with the bare pixmap would fail
    // at those pixels.
    image.fill(kBodyFill);
    QPainter painter(&image);
    painter.drawPixmap(0, 0, QPixmap(resource));
    return image;
}

// Gives one "name:STATE" entry per item in the order of the list passed in, so expected lists must
// follow that order. EXECUTED is the one value told apart; any other number in state is shown as
// READY.
QStringList States(const QList<TestItem *> &items)
{
    QStringList states;
    for (TestItem *item : items)
        states << item->name + (item->state == EXECUTED ? QStringLiteral(":EXECUTED") : QStringLiteral(":READY"));
    return states;
}

} // namespace

// Each test builds its own TestFlow on the stack, and a slot with a matching _data slot runs once
// per row with a new flow. What outlives a flow is global: the release observer, the two release
// lists and the layout loader. cleanup() puts these back.
class FlowItemTest : public QObject {
    Q_OBJECT

    // The layout loader's log; the loader outlives each test's flow.
    RecordingLogger loaderLog;

private slots:
    void initTestCase() { QVERIFY(RegisterTestResources()); }

    // Runs after each test function and each data row, when the local TestFlow is already gone.
    // The observer is therefore still installed while a flow is torn down, and the releases
    // recorded then are dropped here before the next test counts its own.
    void cleanup()
    {
        FlowItem::layoutReleaseObserver = nullptr;
        releasedLayouts.clear();
        releasedLibraryCounts.clear();
        DestroyLayoutLoader();
        // Checked after the loader is destroyed so that messages logged during its destruction
        // count too. A test that expects loader messages must hand the loader another logger, as
        // copyFailure does.
        QVERIFY(loaderLog.lines.isEmpty());
    }

    // Ports stand 15 units apart, centred on the item. The expected values fit -(n - 1) * 15 / 2 +
    // i * 15 in integer division: for two ports -15 / 2 gives -7, then 8; for four ports -45 / 2
    // gives -22, then -7, 8 and 23.
    void inputPortPositions_data()
    {
        QTest::addColumn<int>("inputs");
        QTest::addColumn<QList<int>>("xs");
        QTest::newRow("one") << 1 << QList<int>{0};
        QTest::newRow("two") << 2 << QList<int>{-7, 8};
        QTest::newRow("three") << 3 << QList<int>{-15, 0, 15};
        QTest::newRow("four") << 4 << QList<int>{-22, -7, 8, 23};
    }

    void inputPortPositions()
    {
        QFETCH(int, inputs);
        QFETCH(QList<int>, xs);
        TestFlow flow;
        TestItem *item = flow.Add("A", NONE, inputs, true);
        QList<int> actual;
        for (FlowItemPort *port : item->inputPorts) {
            QCOMPARE(port->pos().y(), -30.0);
            QCOMPARE(port->parentItem(), item);
            QCOMPARE(port->direction, int(INPUT));
            // The cast cuts off fractions, yet a row of ports at -7.5 and 7.5 would still be
            // noticed: it would give -7 and 7 instead of the expected -7 and 8.
            actual << int(port->pos().x());
        }
        // Comparing whole lists also checks the number of ports and that inputPorts runs from left
        // to right.
        QCOMPARE(actual, xs);
        QCOMPARE(item->outputPorts.size(), 1);
        QCOMPARE(item->outputPorts.first()->pos(), QPointF(0, 30));
    }

    void secondOutputPortIsRefused()
    {
        TestFlow flow;
        TestItem *item = flow.Add("A", NONE, 0, true);
        FlowItemPort *first = item->outputPorts.first();
        item->AddOutputPort();
        QCOMPARE(item->outputPorts, QVector<FlowItemPort *>{first});
        // With no input ports the first output is the sole child. A second port that was created
        // and parented to the item but left out of outputPorts would show here and not in the line
        // above.
        QCOMPARE(item->childItems().size(), 1);
        QCOMPARE(flow.logger.lines,
                 QStringList{"[warning] : You can have only one output for an item. Operation ignored."});
    }

    // Offsets are relative to the item's position. A 16 pixel icon at 34 reacts from 34 to 50 with
    // both ends included, and the settings button from 52 to 68, so x = 51 is a gap one unit wide.
    // Clicks at 33, at 51 and at y = 12 lie just outside and select the item instead. A right
    // click on a button neither triggers it nor selects the item.
    void buttonHitAreas_data()
    {
        QTest::addColumn<QPoint>("offset");
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("call");
        QTest::addColumn<bool>("selected");
        QTest::newRow("run, top left corner") << QPoint(34, -5) << int(Qt::LeftButton) << "EXECUTE A" << false;
        QTest::newRow("run, bottom right corner") << QPoint(50, 11) << int(Qt::LeftButton) << "EXECUTE A" << false;
        QTest::newRow("between the buttons") << QPoint(51, 0) << int(Qt::LeftButton) << "" << true;
        QTest::newRow("left of run") << QPoint(33, 0) << int(Qt::LeftButton) << "" << true;
        QTest::newRow("below run") << QPoint(40, 12) << int(Qt::LeftButton) << "" << true;
        QTest::newRow("settings, top left corner") << QPoint(52, -5) << int(Qt::LeftButton) << "PROPERTIES A" << false;
        QTest::newRow("settings, bottom right corner") << QPoint(68, 11) << int(Qt::LeftButton) << "PROPERTIES A" << false;
        QTest::newRow("right button on run") << QPoint(40, 0) << int(Qt::RightButton) << "" << false;
        QTest::newRow("right button on settings") << QPoint(60, 0) << int(Qt::RightButton) << "" << false;
    }

    void buttonHitAreas()
    {
        QFETCH(QPoint, offset);
        QFETCH(int, button);
        QFETCH(QString, call);
        QFETCH(bool, selected);
        TestFlow flow;
        TestItem *item = flow.Add("A", NONE, 1, true);
        item->setPos(150, 100);
        QGraphicsView view(&flow.scene);
        // A fixed scene rectangle smaller than the view, aligned to the top left and without
        // scroll bars, keeps one scene unit on one whole pixel. Centring or scrolling could shift
        // the click by a pixel, enough to miss the edges being tested.
        view.setSceneRect(0, 0, 400, 300);
        view.setAlignment(Qt::AlignLeft | Qt::AlignTop);
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.resize(450, 350);
        view.show();
        // The click needs a window that is laid out and shown; before that the mapping between
        // view and scene may still change.
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        const QPointF target = item->pos() + offset;
        const QPoint at = view.mapFromScene(target);
        QCOMPARE(view.mapToScene(at), target); // no rounding between view and scene
        ClickViewport(view.viewport(), Qt::MouseButton(button), at);

        QCOMPARE(flow.journal, call.isEmpty() ? QStringList() : QStringList{call});
        QCOMPARE(item->isSelected(), selected);
        // A press and release must not be taken for a drag, so the item has to be exactly where it
        // was put.
        QCOMPARE(item->pos(), QPointF(150, 100));
    }

    // Each row gives the menu entry to pick and what the item's journal and the flow's log must
    // hold afterwards. Deleting leaves a line in the log, while executing and closing the menu
    // leave it empty.
    void contextMenu_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QStringList>("journal");
        QTest::addColumn<QStringList>("log");
        QTest::newRow("execute") << "Execute Item" << QStringList{"EXECUTE A"} << QStringList();
        QTest::newRow("delete") << "Delete Item" << QStringList{"DELETE A"} << QStringList{"Deleting items"};
        QTest::newRow("closed") << "" << QStringList() << QStringList();
    }

    void contextMenu()
    {
        QFETCH(QString, entry);
        QFETCH(QStringList, journal);
        QFETCH(QStringList, log);
        TestFlow flow;
        TestItem *item = flow.Add("A", NONE, 1, true);
        QGraphicsView view(&flow.scene);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        QStringList shown;
        // Has to be set up before the event is sent, because sendEvent returns only after the
        // handler has run and the menu has been dealt with. The entries the menu offered are
        // written to shown, which is why it is checked afterwards.
        AnswerPopupMenu(entry, &shown);
        const QPoint at = view.mapFromScene(item->pos());
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, view.viewport()->mapToGlobal(at));
        QApplication::sendEvent(view.viewport(), &event);

        QCOMPARE(shown, (QStringList{"Execute Item", "Delete Item"}));
        // Still alive when its handler returns: the deletion waits for the
        // event loop.
        QVERIFY(flow.scene.items().contains(item));
        // Execution takes effect inside the handler, so its result is visible at once. Reading the
        // state is valid in the delete row as well, since the deletion is still waiting at this
        // point.
        QCOMPARE(item->state, entry == "Execute Item" ? int(EXECUTED) : int(READY));
        // Runs the event loop long enough for the queued deletion. From here on item may be a
        // dangling pointer.
        QTest::qWait(50);
        QCOMPARE(flow.journal, journal);
        QCOMPARE(flow.logger.lines, log);
        // Looks for the address among the scene's items without dereferencing it, so this works
        // for a deleted item too.
        QCOMPARE(flow.scene.items().contains(item), !journal.contains("DELETE A"));
    }

    // An item deleted by other means before the queued deletion runs is
    // not deleted twice.
    void deletionFromMenuSkipsDeletedItem()
    {
        TestFlow flow;
        TestItem *item = flow.Add("A", NONE, 1, true);
        QGraphicsView view(&flow.scene);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QStringList shown;
        AnswerPopupMenu("Delete Item", &shown);
        const QPoint at = view.mapFromScene(item->pos());
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, view.viewport()->mapToGlobal(at));
        QApplication::sendEvent(view.viewport(), &event);
        // Deletes the item between the handler's return and the next turn of the event loop, while
        // the deletion from the menu is still queued. The destructor writes the one DELETE entry;
        // the queued deletion must then find nothing to do during the wait.
        delete item;
        QTest::qWait(50);
        QCOMPARE(flow.journal, QStringList{"DELETE A"});
    }

    // Renders the item in its two looks, READY and unselected, then EXECUTED and selected, and
    // compares icons exactly but outlines by colour counts. The item has no ports, so none lies at
    // (0, 30) near the patch examined at the lower edge.
    void paintsItem()
    {
        TestFlow flow;
        TestItem *item = flow.Add("A", NONE, 0, false);
        item->headerColor = QColor(10, 200, 30);
        const QRectF area(-80, -40, 160, 80);
        // Turns item coordinates into image pixels by taking off the area's origin of (-80, -40).
        // The run button at (34, -5) is thus found at pixel (114, 35).
        const auto at = [](int x, int y) { return QPoint(x + 80, y + 40); };
        const QImage runOnBody = ButtonOnBody(":/flowitembuttons/run.png");
        const QImage viewOnBody = ButtonOnBody(":/flowitembuttons/view.png");
        // Guards the comparisons below: if the two icons looked alike on the body, for example
        // because neither could be loaded, the change of icon after execution could not be seen.
        QVERIFY(runOnBody != viewOnBody);

        QImage image = Render(item, area);
        QCOMPARE(image.copy(QRect(at(34, -5), QSize(16, 16))), runOnBody);
        QCOMPARE(image.copy(QRect(at(52, -5), QSize(16, 16))), ButtonOnBody(":/flowitembuttons/settings.png"));
        QCOMPARE(image.pixelColor(at(-60, -17)), item->headerColor);
        QCOMPARE(image.pixelColor(at(0, 15)), kBodyFill);
        // The 10 by 10 patch reaches over the lower edge of the item. Counting matching pixels in
        // it avoids fixing the exact row of the line: the dark colour must occur and white must
        // not, and for the selected item it is the other way round.
        QVERIFY(CountPixels(image.copy(QRect(at(-5, 20), QSize(10, 10))), QColor(50, 54, 68)) > 0);
        QCOMPARE(CountPixels(image.copy(QRect(at(-5, 20), QSize(10, 10))), Qt::white), 0);

        // The state is set directly, without running the item, because painting depends on the
        // value alone. EXECUTED swaps the run icon for the view icon.
        item->state = EXECUTED;
        item->setSelected(true);
        image = Render(item, area);
        QCOMPARE(image.copy(QRect(at(34, -5), QSize(16, 16))), viewOnBody);
        QVERIFY(CountPixels(image.copy(QRect(at(-5, 20), QSize(10, 10))), Qt::white) > 0);
        QCOMPARE(CountPixels(image.copy(QRect(at(-5, 20), QSize(10, 10))), QColor(50, 54, 68)), 0);
    }

    // However long its texts, an item paints only inside its bounding
    // rectangle (the scene repaints nothing else, so the rest would stay
    // behind when the item moves) and nothing under its buttons.
    void paintStaysInsideTheItem_data()
    {
        // The long text is tried in one place at a time and then in all three, so a failing row
        // tells which text is not shortened. The short row is the control in which nothing has to
        // be cut.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("line1");
        QTest::addColumn<QString>("line2");
        const QString longText = QStringLiteral("a-layout-file-with-a-name-far-longer-than-any-item-is-wide.gds");
        QTest::newRow("short texts") << "A" << "GDSII" << "chip.gds";
        QTest::newRow("long name") << longText << QString() << QString();
        QTest::newRow("long first line") << "A" << longText << QString();
        QTest::newRow("long second line") << "A" << QString() << longText;
        QTest::newRow("all long") << longText << longText << longText;
    }

    // Scans the whole image for paint outside the bounding rectangle, then checks the buttons and
    // the text area. The text patch has 60 * 30 = 1800 pixels: if all have the body colour, no
    // text was drawn there. That is expected in the row with only a long name, which also shows
    // that the name does not run down into the body.
    void paintStaysInsideTheItem()
    {
        QFETCH(QString, name);
        QFETCH(QString, line1);
        QFETCH(QString, line2);
        TestFlow flow;
        TestItem *item = flow.Add(name, NONE, 0, false);
        item->headerColor = QColor(10, 200, 30);
        item->textLine1 = line1;
        item->textLine2 = line2;
        // Much wider than the item, so that text running over its sides has room to show up
        // instead of being clipped by the image.
        const QRectF area(-300, -60, 600, 120);
        const QImage image = Render(item, area);

        // Moves the rectangle into image coordinates and rounds it outwards: an edge at 224.5
        // becomes 224. A border pixel that is only partly covered by the rectangle thus still
        // counts as inside.
        const QRect inside = item->boundingRect().translated(-area.topLeft()).toAlignedRect();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (!inside.contains(x, y) && qAlpha(image.pixel(x, y)) != 0)
                    QFAIL(qPrintable(QStringLiteral("painted at (%1, %2) in item coordinates")
                                         .arg(QString::number(x + area.left()), QString::number(y + area.top()))));
        // Same purpose as in paintsItem but with this area's origin: (34, -5) becomes pixel (334,
        // 55).
        const auto at = [&area](int x, int y) { return QPoint(x - area.left(), y - area.top()); };
        QCOMPARE(image.copy(QRect(at(34, -5), QSize(16, 16))), ButtonOnBody(":/flowitembuttons/run.png"));
        QCOMPARE(image.copy(QRect(at(52, -5), QSize(16, 16))), ButtonOnBody(":/flowitembuttons/settings.png"));
        // Texts are drawn, shortened rather than left out.
        QCOMPARE(CountPixels(image.copy(QRect(at(-60, -8), QSize(60, 30))), kBodyFill) < 60 * 30,
                 !line1.isEmpty() || !line2.isEmpty());
    }

    // Ports are rendered on their own in a 16 by 16 area around their origin, so pixel (8, 8) is
    // the port's centre. For an input the fill can be read there. An output draws its connection
    // count, which may cover the centre, so its fill is judged by counting pixels.
    void paintsPorts()
    {
        TestFlow flow;
        TestItem *up = flow.Add("A", NONE, 0, true);
        TestItem *down = flow.Add("B", NONE, 1, false);
        FlowItemPort *input = down->inputPorts.first();
        FlowItemPort *output = up->outputPorts.first();
        const QRectF area(-8, -8, 16, 16);

        QImage free = Render(input, area);
        QCOMPARE(free.pixelColor(8, 8), kFreePortFill);
        QVERIFY(CountPixels(free, kPortPen) > 0);
        QCOMPARE(CountWhitish(free), 0); // an input port shows no count
        const QImage noConnection = Render(output, area);
        // An output shows a number even before it has a connection.
        QVERIFY(CountWhitish(noConnection) > 0);
        QVERIFY(CountPixels(noConnection, kFreePortFill) > 0);

        flow.Connect(up, down);
        QCOMPARE(Render(input, area).pixelColor(8, 8), kConnectedPortFill);
        const QImage oneConnection = Render(output, area);
        // After connecting, no pixel of the free fill may be left, which shows that the port
        // changed colour as a whole.
        QCOMPARE(CountPixels(oneConnection, kFreePortFill), 0);
        QVERIFY(CountWhitish(oneConnection) > 0);
        QVERIFY(oneConnection != noConnection);
        // More connections do not change the fill again, so a difference from the image with one
        // connection has to come from the number.
        flow.Connect(up, flow.Add("C", NONE, 1, false));
        flow.Connect(up, flow.Add("D", NONE, 1, false));
        QVERIFY(Render(output, area) != oneConnection); // "3", not "1"
    }

    // The curve goes from start to end with control points at 25 % and 75 % of the width and 10 %
    // and 90 % of the height. Here the width is 100 and the height 200, which gives (10 + 25, 20 +
    // 20) = (35, 40) and (10 + 75, 20 + 180) = (85, 200).
    void connectionCurve()
    {
        // Belongs to no scene and no ports: UpdatePath needs nothing but the two points set here.
        FlowItemConnection connection;
        connection.startPoint = QPointF(10, 20);
        connection.endPoint = QPointF(110, 220);
        connection.UpdatePath();
        const QPainterPath path = connection.path();
        // One move element and three for the cubic curve, namely its two control points and its
        // end. The type check below tells a curve from a chain of lines.
        QCOMPARE(path.elementCount(), 4);
        QCOMPARE(QPointF(path.elementAt(0)), QPointF(10, 20));
        QCOMPARE(QPointF(path.elementAt(1)), QPointF(35, 40));
        QCOMPARE(QPointF(path.elementAt(2)), QPointF(85, 200));
        QCOMPARE(QPointF(path.elementAt(3)), QPointF(110, 220));
        QVERIFY(path.elementAt(1).type == QPainterPath::CurveToElement);
        QCOMPARE(connection.pen().widthF(), 2.0);
        // A negative value puts connections beneath items that keep the default z value of 0.
        QCOMPARE(connection.zValue(), -1.0);
    }

    void connectionFollowsItems()
    {
        TestFlow flow;
        TestItem *up = flow.Add("A", NONE, 0, true);
        TestItem *down = flow.Add("B", NONE, 1, false);
        FlowItemConnection *connection = flow.Connect(up, down);
        // The end point is the input port's scene position: the port sits at (0, -30) in the item,
        // so an item at (300, 250) puts it at (300, 220). Likewise the output at (0, 30) of an
        // item at (-40, 10) lies at (-40, 40).
        down->setPos(300, 250);
        QCOMPARE(connection->endPoint, QPointF(300, 220));
        QCOMPARE(connection->startPoint, up->outputPorts.first()->scenePos());
        up->setPos(-40, 10);
        QCOMPARE(connection->startPoint, QPointF(-40, 40));
        // The points alone do not prove that the drawn line moved, so the path is checked to have
        // been rebuilt from them.
        const QPainterPath path = connection->path();
        QCOMPARE(QPointF(path.elementAt(0)), QPointF(-40, 40));
        QCOMPARE(QPointF(path.elementAt(3)), QPointF(300, 220));
    }

    // A -> B, B -> C -> E, B -> D; the connection A -> B is deleted.
    void deletingConnection_data()
    {
        QTest::addColumn<QStringList>("executed");
        QTest::addColumn<bool>("refuseResetOfB");
        QTest::addColumn<QStringList>("resets");
        QTest::addColumn<QStringList>("states");
        // C was connected to B before D, so the cascade goes down through C to E before it turns
        // to D. A lies above the deleted connection and keeps its state.
        QTest::newRow("all executed: depth first")
            << QStringList{"A", "B", "C", "E", "D"} << false << QStringList{"RESET B", "RESET C", "RESET E", "RESET D"}
            << QStringList{"A:EXECUTED", "B:READY", "C:READY", "D:READY", "E:READY"};
        // C has not been executed, so it is passed over without a reset call, while its sibling D
        // is still reached.
        QTest::newRow("branch not executed")
            << QStringList{"A", "B", "D"} << false << QStringList{"RESET B", "RESET D"}
            << QStringList{"A:EXECUTED", "B:READY", "C:READY", "D:READY", "E:READY"};
        QTest::newRow("item below not executed")
            << QStringList{"A"} << false << QStringList()
            << QStringList{"A:EXECUTED", "B:READY", "C:READY", "D:READY", "E:READY"};
        // A refusal stops the cascade at B: it stays EXECUTED and nothing below it is asked.
        QTest::newRow("reset refused")
            << QStringList{"A", "B", "C", "E", "D"} << true << QStringList{"RESET B"}
            << QStringList{"A:EXECUTED", "B:EXECUTED", "C:EXECUTED", "D:EXECUTED", "E:EXECUTED"};
    }

    void deletingConnection()
    {
        QFETCH(QStringList, executed);
        QFETCH(bool, refuseResetOfB);
        QFETCH(QStringList, resets);
        QFETCH(QStringList, states);
        TestFlow flow;
        // A is NEW and produces a layout with content because the LINK items B and C refuse to run
        // on a missing or empty one.
        TestItem *a = flow.Add("A", NEW, 0, true);
        a->ProduceLayout();
        TestItem *b = flow.Add("B", LINK);
        TestItem *c = flow.Add("C", LINK);
        TestItem *d = flow.Add("D", NONE, 1, false);
        TestItem *e = flow.Add("E", NONE, 1, false);
        FlowItemConnection *ab = flow.Connect(a, b);
        flow.Connect(b, c);
        flow.Connect(b, d);
        flow.Connect(c, e);
        const QList<TestItem *> items{a, b, c, d, e};
        // Runs the chosen items in the order of this list, not in the order of the row's names, so
        // an item comes after those it takes its layout from.
        for (TestItem *item : items)
            if (executed.contains(item->name))
                QVERIFY(item->ExecuteOrOpenResults());
        // Set after the executions, just before the deletion, as it is the answer B gives when the
        // cascade asks it to reset.
        b->resetResult = !refuseResetOfB;
        // Makes sure B's input holds the layout beforehand; otherwise the check for nullptr after
        // the deletion would prove nothing.
        QCOMPARE(b->inputPorts.first()->layout, a->layout);
        flow.journal.clear();

        delete ab;

        QCOMPARE(flow.journal, resets);
        QCOMPARE(States(items), states);
        // Holds in the refused row too: the input loses its layout whether or not B agrees to be
        // reset.
        QCOMPARE(b->inputPorts.first()->layout, nullptr);
        QVERIFY(b->inputPorts.first()->connections.isEmpty());
        QVERIFY(a->outputPorts.first()->connections.isEmpty());
        QCOMPARE(a->outputPorts.first()->layout, a->layout); // A keeps handing it on
        QVERIFY(flow.logger.lines.isEmpty());
    }

    // Deletes the middle of a chain of three. B's ports and both connections must go with it, the
    // neighbours' ports must forget those connections, and A's layout must survive because B
    // merely pointed to it.
    void deletingItemDeletesPortsAndConnections()
    {
        TestFlow flow;
        TestItem *a = flow.Add("A", NEW, 0, true);
        a->ProduceLayout();
        TestItem *b = flow.Add("B", LINK);
        TestItem *c = flow.Add("C", LINK);
        flow.Connect(a, b);
        flow.Connect(b, c);
        for (TestItem *item : {a, b, c})
            QVERIFY(item->ExecuteOrOpenResults());
        Layout *layoutOfA = a->layout;
        flow.journal.clear();

        delete b;

        // B itself is not reset on its way out; C below it is.
        QCOMPARE(flow.journal, (QStringList{"DELETE B", "RESET C"}));
        QCOMPARE(c->state, int(READY));
        QCOMPARE(flow.Count(FlowItemConnectionGraphicsType), 0);
        // A's output plus the input and the output of C. B's two ports are gone.
        QCOMPARE(flow.Count(FlowItemPortGraphicsType), 3);
        QVERIFY(a->outputPorts.first()->connections.isEmpty());
        QVERIFY(c->inputPorts.first()->connections.isEmpty());
        QCOMPARE(c->inputPorts.first()->layout, nullptr);
        // B only linked A's layout: it stays whole.
        QCOMPARE(a->layout, layoutOfA);
        QCOMPARE(a->layout->libraries.size(), size_t(1));
        QCOMPARE(a->outputPorts.first()->layout, layoutOfA);
    }

    // The checks of COPY and LINK items, in their order: each row breaks
    // the checks from its own one on.
    void executeChecks_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("message");
        // Only the two modes that need a layout from above have these checks. Items in NEW and
        // NONE mode are run without any input port in other tests here.
        for (int mode : {int(COPY), int(LINK)}) {
            const char *modeName = mode == COPY ? "COPY" : "LINK";
            QTest::addRow("%s, no input port", modeName)
                << mode << "no input port"
                << QStringLiteral("[warning] : Flow item 'X' has no input port but LayoutOwnershipMode was set to '%1'")
                       .arg(QLatin1String(modeName));
            QTest::addRow("%s, input not connected", modeName)
                << mode << "input not connected"
                << "[error] : Flow item 'X' has one of the inputs which is not connected";
            // One of two inputs is connected, so this fails if just the first port is looked at or
            // if one connection is taken as enough.
            QTest::addRow("%s, second input not connected", modeName)
                << mode << "second input not connected"
                << "[error] : Flow item 'X' has one of the inputs which is not connected";
            QTest::addRow("%s, no layout at the input", modeName)
                << mode << "no layout at the input" << "[error] : Flow item 'X' has nullptr layout at the input";
            QTest::addRow("%s, empty layout at the input", modeName)
                << mode << "empty layout at the input" << "[error] : Flow item 'X' has empty layout at the input";
        }
    }

    // The fixture name decides which part of A -> X -> Y is left out. Whatever is missing, X must
    // fail with a single message before its own Execute is reached, and Y must receive nothing.
    void executeChecks()
    {
        QFETCH(int, mode);
        QFETCH(QString, fixture);
        QFETCH(QString, message);
        TestFlow flow;
        TestItem *a = flow.Add("A", NEW, 0, true);
        // Without this call A still executes successfully but hands on a layout that holds no
        // libraries.
        if (fixture != "empty layout at the input")
            a->ProduceLayout();
        const int inputs = fixture == "no input port" ? 0 : fixture == "second input not connected" ? 2 : 1;
        TestItem *x = flow.Add("X", mode, inputs, true);
        TestItem *y = flow.Add("Y", LINK);
        flow.Connect(x, y);
        if (fixture != "no input port" && fixture != "input not connected")
            flow.Connect(a, x);
        // Leaving A unexecuted keeps its output port, and so X's input, without a layout even
        // though the two are connected.
        if (fixture != "no layout at the input")
            QVERIFY(a->ExecuteOrOpenResults());
        flow.journal.clear();

        QVERIFY(!x->ExecuteOrOpenResults());

        // Exactly one line, although later checks would fail as well: the first failed check ends
        // the attempt.
        QCOMPARE(flow.logger.lines, QStringList{message});
        QVERIFY(flow.journal.isEmpty());
        QCOMPARE(x->state, int(READY));
        // The checks come before any layout is set up, so even a COPY item has none afterwards.
        // This differs from a copy that fails midway, see copyFailure.
        QCOMPARE(x->layout, nullptr);
        QCOMPARE(x->outputPorts.first()->layout, nullptr);
        QCOMPARE(y->inputPorts.first()->layout, nullptr);
    }

    // A -> X -> Y, X -> Z: what X works on and what it hands on.
    void executeByMode_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("NEW") << int(NEW);
        QTest::newRow("COPY") << int(COPY);
        QTest::newRow("LINK") << int(LINK);
        QTest::newRow("NONE") << int(NONE);
    }

    // Runs X once in the given mode between a source and two receivers. Z is a NONE item and still
    // gets the layout at its input: what is handed on depends on the mode of the sender, not on
    // that of the receiver.
    void executeByMode()
    {
        QFETCH(int, mode);
        // COPY needs the loader's library. The loader gets a log of its own so that the flow's log
        // holds nothing but what the items themselves report.
        CreateLayoutLoader(&loaderLog, QStringLiteral(QUENLO_LAYOUT_LIBRARY_DIR));
        QVERIFY(layoutLoader->library.isLoaded());
        TestFlow flow;
        TestItem *a = flow.Add("A", NEW, 0, true);
        a->ProduceLayout();
        TestItem *x = flow.Add("X", mode);
        TestItem *y = flow.Add("Y", LINK);
        TestItem *z = flow.Add("Z", NONE, 1, false);
        flow.Connect(a, x);
        flow.Connect(x, y);
        flow.Connect(x, z);
        QVERIFY(a->ExecuteOrOpenResults());
        Layout *input = a->layout;
        // A marker that no real layout can equal. It tells a NONE item that ran with nullptr from
        // a callback that was not called at all.
        Layout *seenByExecute = reinterpret_cast<Layout *>(1);
        // Notes the layout at the moment of execution, which shows that the item's layout is in
        // place before Execute starts and not replaced after it.
        x->onExecute = [&seenByExecute](TestItem *item) {
            seenByExecute = item->layout;
            return true;
        };
        flow.journal.clear();

        QVERIFY(x->ExecuteOrOpenResults());

        QCOMPARE(flow.journal, QStringList{"EXECUTE X"});
        QCOMPARE(x->state, int(EXECUTED));
        QCOMPARE(seenByExecute, x->layout);
        switch (mode) {
        case NEW:
            QVERIFY(x->layout && x->layout != input);
            QVERIFY(x->layout->libraries.empty());
            QVERIFY(flow.logger.lines.isEmpty());
            break;
        // The copy must have library objects of its own, not just its own Layout around shared
        // ones, while name and element count match the source.
        case COPY:
            QVERIFY(x->layout && x->layout != input);
            QCOMPARE(x->layout->libraries.size(), size_t(1));
            QVERIFY(x->layout->libraries[0] != input->libraries[0]);
            QCOMPARE(x->layout->libraries[0]->name, std::string("LIB"));
            QCOMPARE(x->layout->libraries[0]->elements.size(), size_t(1));
            QCOMPARE(flow.logger.lines.size(), 1);
            QVERIFY2(QRegularExpression("^Copying layout for 'X' took \\d+ ms$").match(flow.logger.lines[0]).hasMatch(),
                     qPrintable(flow.logger.lines[0]));
            break;
        case LINK:
            QCOMPARE(x->layout, input);
            QVERIFY(flow.logger.lines.isEmpty());
            break;
        // X has a layout at its input but takes none, so its output and the inputs below stay at
        // nullptr.
        case NONE:
            QCOMPARE(x->layout, nullptr);
            QVERIFY(flow.logger.lines.isEmpty());
            break;
        }
        Layout *handedOn = mode == NONE ? nullptr : x->layout;
        QCOMPARE(x->outputPorts.first()->layout, handedOn);
        QCOMPARE(y->inputPorts.first()->layout, handedOn);
        QCOMPARE(z->inputPorts.first()->layout, handedOn);
        // In all four modes the layout above must come out untouched.
        QCOMPARE(a->layout, input);
        QCOMPARE(input->libraries.size(), size_t(1));
    }

    // The copy time is the time the user waits: a copy that waits without
    // using the processor is counted in full. The item's name is put into
    // the message as it is, even with a place marker in it.
    void copyTimeIsElapsedTime()
    {
        CreateLayoutLoader(&loaderLog, QStringLiteral(QUENLO_LAYOUT_LIBRARY_DIR));
        QVERIFY(layoutLoader->func_CopyLayout);
        // Static so that the lambda below can use it without a capture; a lambda with captures
        // does not convert to a plain function pointer.
        static CopyLayoutFunction realCopy = nullptr;
        realCopy = layoutLoader->func_CopyLayout;
        // Sleeps before the real copy, so a clock that measures processor time would report almost
        // nothing. The replacement goes away with the loader in cleanup().
        layoutLoader->func_CopyLayout = [](Layout *source, Layout *destination) {
            QThread::msleep(300);
            realCopy(source, destination);
        };
        TestFlow flow;
        TestItem *a = flow.Add("A", NEW, 0, true);
        a->ProduceLayout();
        // If the name were inserted with one arg() call and the time with a second, the time would
        // land in the name's %1. The expression below therefore expects the name unchanged.
        TestItem *x = flow.Add("X%1%2", COPY);
        flow.Connect(a, x);
        QVERIFY(a->ExecuteOrOpenResults());
        flow.logger.lines.clear();

        QVERIFY(x->ExecuteOrOpenResults());

        QCOMPARE(flow.logger.lines.size(), 1);
        const QRegularExpressionMatch match =
            QRegularExpression("^Copying layout for 'X%1%2' took (\\d+) ms$").match(flow.logger.lines[0]);
        QVERIFY2(match.hasMatch(), qPrintable(flow.logger.lines[0]));
        // Only a lower bound is checked, since the copy itself and a busy machine add to the 300
        // ms.
        QVERIFY2(match.captured(1).toLongLong() >= 300, qPrintable(flow.logger.lines[0]));
    }

    // With a loader whose library is missing, the loader reports first and the item second. With
    // no loader at all, the item's own message is the only one.
    void copyFailure_data()
    {
        QTest::addColumn<bool>("withLoader");
        QTest::addColumn<QStringList>("log");
        QTest::newRow("layout library missing")
            << true
            << QStringList{"[error] : libQuenlo_DLL_Layout.so is not loaded but 'CopyLayout' function called.",
                           "[error] : Copying layout for 'X' failed"};
        QTest::newRow("no loader") << false << QStringList{"[error] : Copying layout for 'X' failed"};
    }

    void copyFailure()
    {
        QFETCH(bool, withLoader);
        QFETCH(QStringList, log);
        QTemporaryDir withoutLibrary;
        TestFlow flow;
        // The loader looks in an empty directory and shares the flow's logger, so its message and
        // the item's arrive in one list and their order can be checked.
        if (withLoader) {
            CreateLayoutLoader(&flow.logger, withoutLibrary.path());
            // Drops what the loader logged while it was being created; the test is about the
            // message of the copy call.
            flow.logger.lines.clear();
        }
        TestItem *a = flow.Add("A", NEW, 0, true);
        a->ProduceLayout();
        TestItem *x = flow.Add("X", COPY);
        TestItem *y = flow.Add("Y", LINK);
        flow.Connect(a, x);
        flow.Connect(x, y);
        // Works without a usable library because a NEW item copies nothing.
        QVERIFY(a->ExecuteOrOpenResults());
        flow.journal.clear();

        QVERIFY(!x->ExecuteOrOpenResults());

        QCOMPARE(flow.logger.lines, log);
        QVERIFY(flow.journal.isEmpty());
        QCOMPARE(x->state, int(READY));
        QVERIFY(x->layout && x->layout->libraries.empty()); // the new layout stays, empty
        QCOMPARE(x->outputPorts.first()->layout, nullptr);
        QCOMPARE(y->inputPorts.first()->layout, nullptr);
    }

    // A failure in the item's own Execute leaves it READY and keeps its layout from the ports. The
    // same item then succeeds, so the failure must not leave anything behind that blocks another
    // run.
    void failedExecuteHandsNothingOn()
    {
        TestFlow flow;
        TestItem *x = flow.Add("X", NEW, 0, true);
        TestItem *y = flow.Add("Y", LINK);
        flow.Connect(x, y);
        x->executeResult = false;
        QVERIFY(!x->ExecuteOrOpenResults());
        QCOMPARE(x->state, int(READY));
        QCOMPARE(x->outputPorts.first()->layout, nullptr);
        QCOMPARE(y->inputPorts.first()->layout, nullptr);
        x->executeResult = true;
        QVERIFY(x->ExecuteOrOpenResults()); // can be run again
        QCOMPARE(y->inputPorts.first()->layout, x->layout);
    }

    void executedItemOpensResults()
    {
        TestFlow flow;
        TestItem *x = flow.Add("X", NONE, 0, false);
        QVERIFY(x->ExecuteOrOpenResults());
        // The first call executed the item, so the second one opens its results. The refusal comes
        // back as the return value, while the state stays EXECUTED.
        x->openResult = false;
        QVERIFY(!x->ExecuteOrOpenResults());
        QCOMPARE(flow.journal, (QStringList{"EXECUTE X", "OPEN X"}));
        QCOMPARE(x->state, int(EXECUTED));
        x->state = 2; // no such state: nothing happens
        QVERIFY(!x->ExecuteOrOpenResults());
        QCOMPARE(flow.journal.size(), 2);
    }

    // A (NEW) -> B (LINK) -> C (LINK) -> D: A's layout travels two LINK hops.
    // When A releases it, no pointer to it may stay on the canvas; D reads
    // its input in Execute, so a stale one would be read after its release.
    void releasedLayoutIsClearedAcrossLinks()
    {
        // Stays installed until cleanup(), so the lists must be compared before the flow goes out
        // of scope and releases its remaining layouts.
        FlowItem::layoutReleaseObserver = &RecordRelease;
        TestFlow flow;
        TestItem *a = flow.Add("A", NEW, 0, true);
        a->ProduceLayout();
        TestItem *b = flow.Add("B", LINK);
        TestItem *c = flow.Add("C", LINK);
        TestItem *d = flow.Add("D", NONE, 1, false);
        // D is in NONE mode and gets no input check from the base, so it looks at its input here
        // and fails if that is missing or empty.
        d->onExecute = [](TestItem *item) {
            const Layout *input = item->inputPorts.first()->layout;
            return input && !input->libraries.empty();
        };
        flow.Connect(a, b);
        flow.Connect(b, c);
        flow.Connect(c, d);
        const QList<TestItem *> items{a, b, c, d};
        for (TestItem *item : items)
            QVERIFY(item->ExecuteOrOpenResults());
        Layout *first = a->layout;
        // The flow has ten pointers, four in items and six in ports. The one that is not A's
        // layout is D's own, which stays nullptr in NONE mode.
        QCOMPARE(flow.LayoutPointers().count(first), 9); // every port, A, B and C

        // Resetting leaves the linked pointers; executing A again releases
        // the layout they point to.
        QVERIFY(a->ResetItem());
        QCOMPARE(States(items), (QStringList{"A:READY", "B:READY", "C:READY", "D:READY"}));
        QVERIFY(a->ExecuteOrOpenResults());
        QCOMPARE(releasedLayouts, QList<Layout *>{first});
        // The layout still had its library when it was announced, so the observer was called
        // before the contents were released.
        QCOMPARE(releasedLibraryCounts, QList<size_t>{1});
        // The new layout may take the old one's address: count instead.
        const QList<Layout *> afterRelease = flow.LayoutPointers();
        QCOMPARE(afterRelease.count(a->layout), 3); // A, its output, B's input
        // B, C and D themselves, the outputs of B and C, and the inputs of C and D. B's input is
        // not among them, as A has just handed it the new layout.
        QCOMPARE(afterRelease.count(nullptr), 7);
        QCOMPARE(b->inputPorts.first()->layout, a->layout);
        QCOMPARE(b->layout, nullptr);
        QCOMPARE(c->layout, nullptr);
        QCOMPARE(d->inputPorts.first()->layout, nullptr);
        QVERIFY(!d->ExecuteOrOpenResults());

        // Links the new layout through the whole chain again, so that deleting A has the same far
        // pointers to clear as executing it again had.
        for (TestItem *item : {b, c, d})
            QVERIFY(item->ExecuteOrOpenResults());
        Layout *second = a->layout;
        delete a;
        QCOMPARE(releasedLayouts, (QList<Layout *>{first, second}));
        // Three items and their five ports are left after A and its output are gone.
        QCOMPARE(flow.LayoutPointers().count(nullptr), 8); // B, C, D and their ports
        QCOMPARE(States({b, c, d}), (QStringList{"B:READY", "C:READY", "D:READY"}));
        QVERIFY(!d->ExecuteOrOpenResults());
    }

    // A COPY item owns its copy: replacing or deleting it releases the copy
    // (a leak or a stale pointer shows under the sanitizers), never the
    // layout above it.
    void copyItemReleasesOnlyItsCopy()
    {
        // The copy has to succeed here, so the real library is loaded, and the loader's log must
        // stay empty.
        CreateLayoutLoader(&loaderLog, QStringLiteral(QUENLO_LAYOUT_LIBRARY_DIR));
        QVERIFY(layoutLoader->library.isLoaded());
        FlowItem::layoutReleaseObserver = &RecordRelease;
        TestFlow flow;
        TestItem *a = flow.Add("A", NEW, 0, true);
        a->ProduceLayout();
        TestItem *x = flow.Add("X", COPY);
        TestItem *y = flow.Add("Y", LINK);
        TestItem *z = flow.Add("Z", LINK);
        flow.Connect(a, x);
        flow.Connect(x, y);
        flow.Connect(y, z);
        for (TestItem *item : {a, x, y, z})
            QVERIFY(item->ExecuteOrOpenResults());
        Layout *firstCopy = x->layout;
        QVERIFY(x->ResetItem());
        QVERIFY(x->ExecuteOrOpenResults());
        // One release, that of the old copy. A's layout, which X also has a pointer to at its
        // input, must not be in the list.
        QCOMPARE(releasedLayouts, QList<Layout *>{firstCopy});
        // The new copy may take the old one's address: count instead.
        const QList<Layout *> afterRelease = flow.LayoutPointers();
        QCOMPARE(afterRelease.count(x->layout), 3); // X, its output, Y's input
        QCOMPARE(afterRelease.count(a->layout), 3); // A, its output, X's input
        // Y, Z, their outputs and Z's input. With the six above this makes eleven pointers, four
        // in items and seven in ports.
        QCOMPARE(afterRelease.count(nullptr), 5);

        // Links the second copy through Y and Z again, so the deletion below has pointers two
        // steps away to clear.
        QVERIFY(y->ExecuteOrOpenResults());
        QVERIFY(z->ExecuteOrOpenResults());
        Layout *secondCopy = x->layout;
        delete x;
        QCOMPARE(releasedLayouts, (QList<Layout *>{firstCopy, secondCopy}));
        const QList<Layout *> afterDelete = flow.LayoutPointers();
        QCOMPARE(afterDelete.count(a->layout), 2); // A and its output
        // Y and Z with their four ports. X's own input, which held A's layout, is gone with X, so
        // A's count drops from three to two.
        QCOMPARE(afterDelete.count(nullptr), 6);
        QCOMPARE(a->layout->libraries.size(), size_t(1));
        QCOMPARE(a->outputPorts.first()->layout, a->layout);
    }
};

// Creates the application object that the views and pixmaps need before it runs the slots. The
// include after it brings in the meta-object code, which is needed here because the class is
// defined in a source file.
QTEST_MAIN(FlowItemTest)
#include "tst_FlowItem.moc"
