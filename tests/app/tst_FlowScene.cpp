// The flow scene and its event filter: the connection rules as a
// table of press/release gestures, the Delete and F5 keys with the
// downstream reset cascade, stacking on click and the item-info view.

#include "AppTestSupport.h"
#include "FlowCanvasTestSupport.h"

#include "FlowItem_Edit.h"
#include "FlowRun.h"
#include "FlowSceneEventFilter.h"
#include "StandardFlowItems.h"

namespace {

// Edit at the top left, Export below it, Heal to the right.
struct RuleCanvas : TestCanvas {
    // The positions are part of the tests: later checks use fixed scene points that hold only for
    // this layout. An input port sits 30 units above its item's centre and an output port 30
    // below, so edit.out is at (0, 30), export.in at (0, 120) and heal.in at (250, 45).
    RuleCanvas()
    {
        edit = add(CreateStandardFlowItem(EDIT_ITEM, &logger), QPointF(0, 0));
        exportItem = add(CreateStandardFlowItem(EXPORT_ITEM, &logger), QPointF(0, 150));
        heal = add(CreateStandardFlowItem(HEAL_ITEM, &logger), QPointF(250, 75));
    }
    // Returns null for a key that is no port; scenePoint() relies on that to go on to its own
    // fixed points. The tests dereference the result unchecked, so they may pass only the four
    // port keys.
    FlowItemPort *port(const QString &key)
    {
        if (key == QLatin1String("edit.out")) return edit->outputPorts.first();
        if (key == QLatin1String("export.in")) return exportItem->inputPorts.first();
        if (key == QLatin1String("heal.in")) return heal->inputPorts.first();
        if (key == QLatin1String("heal.out")) return heal->outputPorts.first();
        return nullptr;
    }
    QPointF scenePoint(const QString &key)
    {
        if (FlowItemPort *p = port(key)) return p->scenePos();
        // Far from the three items, so a press or release here meets nothing.
        if (key == QLatin1String("canvas")) return QPointF(-200, 300);
        // 40 units left of Heal's centre, which keeps it on the item but clear of both ports at x
        // = 250.
        if (key == QLatin1String("heal.body")) return QPointF(210, 75);
        // Halfway between (0, 30) and (0, 120). It lies on a connection only after edit.out and
        // export.in have been joined; before that it is bare canvas.
        if (key == QLatin1String("connection")) return QPointF(0, 75); // on edit.out -> export.in
        // An unknown key ends at (0, 0), which is the centre of the Edit item and not an empty
        // spot, so a new key needs its own line above.
        return QPointF();
    }
    void gesture(const QString &from, const QString &to) { drag(viewPos(scenePoint(from)), viewPos(scenePoint(to))); }

    // Plain pointers that nothing here clears. Once a test has deleted an item through the canvas,
    // the keys that lead through its pointer must not be used again.
    FlowItem *edit;
    FlowItem *exportItem;
    FlowItem *heal;
};

} // namespace

// QtTest finds the tests through the meta-object: each private slot runs as a test of its own,
// apart from initTestCase() and the _data slot. Each test builds a fresh canvas, so they share no
// state and can run in any order.
class FlowSceneTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the first test, so the resources are registered before any canvas creates
    // its items.
    void initTestCase() { RegisterTestResources(); }

    // QtTest pairs this with connectionRules() by the _data suffix and calls the test once for
    // each row.
    void connectionRules_data();
    void connectionRules();
    void connectionFromExecutedItemHandsTheLayoutOn();
    void connectionFollowsItsItems();

    void deleteWithNothingSelected();
    void deleteUpstreamItemResetsTheItemsBelow();
    void deleteMiddleItemResetsOnlyBelowIt();
    void deleteTwoSelectedItems();
    void deleteWhileDrawingAConnection();
    void f5OnlyLogs();
    void otherKeysAreConsumed();

    void clickBringsItemToFront();
    void selectionShowsItemInfo();
    void itemAtFindsOnlyTheFlowsOwnItems();

private:
    // The executed flow SOURCE -> MID (LINK) -> SINK (NONE).
    struct Chain {
        // Plain pointers into the canvas; after a Delete a test may read only the items that were
        // not selected.
        ScriptedItem *source, *mid, *sink;
    };
    Chain BuildExecutedChain(TestCanvas &canvas);
};

// The number in a row name is the rule that refuses the gesture, and the rules are tried in that
// order. Rows that break several rules pin the order: dropping edit.out on itself is both the same
// item and the same direction, yet only the message of rule 3 is expected.
void FlowSceneTest::connectionRules_data()
{
    // The part before '>' is where the setup gesture is pressed and the part after it where it is
    // released. The second must be an input port, since the test looks up the existing connection
    // there.
    QTest::addColumn<QString>("existing"); // "from>to" joined before the gesture, or empty
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    // The complete log of the gesture, compared line by line, so an extra message fails the row as
    // much as a missing one.
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<int>("connections");  // on the scene afterwards
    QTest::addColumn<QString>("newSource"); // the output port of the new connection, or empty
    QTest::addColumn<QString>("newDest");

    const QString onlyPorts = QStringLiteral("[warning] : You can connect only ports.");
    const QString inputTaken = QStringLiteral("[error] : You can't join to the input port more than one connection.");
    const QString sameItem = QStringLiteral("[error] : You can't connect input and output of the same item.");
    const QString sameDirection = QStringLiteral("[error] : You can't connect two ports of the same direction.");
    // Shared by both drawing directions: the block with the output port is named first even when
    // the drag starts at the input.
    const QString editToExport = QStringLiteral("Two blocks are connected: 'Extract' and 'Export'");

    QTest::newRow("output to input") << "" << "edit.out" << "export.in" << QStringList{editToExport} << 1
                                     << "edit.out" << "export.in";
    QTest::newRow("input to output") << "" << "export.in" << "edit.out" << QStringList{editToExport} << 1
                                     << "edit.out" << "export.in";
    QTest::newRow("heal to export") << "" << "heal.out" << "export.in"
                                    << QStringList{QStringLiteral("Two blocks are connected: 'Edit' and 'Export'")} << 1
                                    << "heal.out" << "export.in";
    // An output may feed several inputs, so the press on the already connected edit.out is
    // accepted and the scene ends with two connections.
    QTest::newRow("second connection of an output") << "edit.out>export.in" << "edit.out" << "heal.in"
                                                    << QStringList{QStringLiteral("Two blocks are connected: 'Extract' and 'Edit'")}
                                                    << 2 << "edit.out" << "heal.in";
    QTest::newRow("1: empty canvas") << "" << "edit.out" << "canvas" << QStringList{onlyPorts} << 0 << "" << "";
    QTest::newRow("1: an item") << "" << "edit.out" << "heal.body" << QStringList{onlyPorts} << 0 << "" << "";
    // The existing connection is what puts something under the release point; the count stays 1
    // because the new one is refused.
    QTest::newRow("1: a connection") << "edit.out>export.in" << "heal.out" << "connection" << QStringList{onlyPorts} << 1
                                     << "" << "";
    QTest::newRow("2: taken input") << "edit.out>export.in" << "heal.out" << "export.in" << QStringList{inputTaken} << 1
                                    << "" << "";
    // No connection exists here, yet the start port counts as taken when the drag ends on it. The
    // row also breaks rules 3 and 4, so it shows that rule 2 is tried before them.
    QTest::newRow("2: input start port itself") << "" << "heal.in" << "heal.in" << QStringList{inputTaken} << 0 << ""
                                                << "";
    QTest::newRow("3: output start port itself") << "" << "edit.out" << "edit.out" << QStringList{sameItem} << 0 << ""
                                                 << "";
    QTest::newRow("3: own input") << "" << "heal.out" << "heal.in" << QStringList{sameItem} << 0 << "" << "";
    QTest::newRow("3: own output") << "" << "heal.in" << "heal.out" << QStringList{sameItem} << 0 << "" << "";
    QTest::newRow("4: two inputs") << "" << "export.in" << "heal.in" << QStringList{sameDirection} << 0 << "" << "";
    QTest::newRow("4: two outputs") << "" << "edit.out" << "heal.out" << QStringList{sameDirection} << 0 << "" << "";
    // The press is refused; the release then has nothing to decide.
    QTest::newRow("press on a taken input") << "edit.out>export.in" << "export.in" << "heal.out"
                                            << QStringList{inputTaken} << 1 << "" << "";
}

void FlowSceneTest::connectionRules()
{
    QFETCH(QString, existing);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QStringList, log);
    QFETCH(int, connections);
    QFETCH(QString, newSource);
    QFETCH(QString, newDest);

    RuleCanvas canvas;
    FlowItemConnection *before = nullptr;
    // The setup connection is drawn with the same gesture as the one under test. Its log line is
    // cleared so that the later comparison sees only the second gesture.
    if (!existing.isEmpty()) {
        const QStringList ends = existing.split(QLatin1Char('>'));
        canvas.gesture(ends[0], ends[1]);
        QCOMPARE(canvas.connectionCount(), 1);
        before = canvas.port(ends[1])->connections.value(0);
        canvas.clearLog();
    }
    // Counted after the setup, so an existing connection is included: with edit.out>export.in both
    // of those ports start at 1.
    QMap<QString, int> countsBefore;
    for (const QString key : {"edit.out", "export.in", "heal.in", "heal.out"})
        countsBefore[key] = canvas.port(key)->connections.size();

    canvas.gesture(from, to);

    QCOMPARE(canvas.lines(), log);
    QCOMPARE(canvas.connectionCount(), connections);
    // Checked for refused gestures as well as accepted ones: in both cases the release must leave
    // no half-drawn connection and the view back in rubber band mode.
    QCOMPARE(canvas.view->sceneFilter->pendingConnection, static_cast<FlowItemConnection *>(nullptr));
    QCOMPARE(canvas.view->dragMode(), QGraphicsView::RubberBandDrag);

    // An empty newSource marks a gesture that must change nothing. The total on the scene alone
    // would miss a connection that moved to another port, so each port is compared too.
    if (newSource.isEmpty()) {
        // The flow is exactly as before the gesture.
        for (auto it = countsBefore.cbegin(); it != countsBefore.cend(); ++it)
            QCOMPARE(canvas.port(it.key())->connections.size(), it.value());
        return;
    }
    FlowItemPort *source = canvas.port(newSource);
    FlowItemPort *dest = canvas.port(newDest);
    // value(0) gives null for an empty list, so a missing connection fails at the check below
    // instead of reading past the end.
    FlowItemConnection *made = dest->connections.value(0);
    QVERIFY(made);
    QVERIFY(made != before);
    QCOMPARE(dest->connections.size(), 1);
    // Source and destination follow the port directions, not the drawing direction: "input to
    // output" starts at export.in and still expects edit.out as the source.
    QCOMPARE(made->sourcePort, source);
    QCOMPARE(made->destPort, dest);
    QVERIFY(source->connections.contains(made));
    // For the second connection of edit.out the count goes from 1 to 2.
    QCOMPARE(source->connections.size(), countsBefore[newSource] + 1);
    // Below zero, the default z value in Qt, so the line is drawn beneath items that keep the
    // default or are raised.
    QCOMPARE(made->zValue(), -1.0);
    QVERIFY(!(made->flags() & (QGraphicsItem::ItemIsSelectable | QGraphicsItem::ItemIsMovable)));
    // Neither item was executed, so no layout travels.
    QCOMPARE(dest->layout, static_cast<Layout *>(nullptr));
}

// Edit is executed before anything is joined, so the layout can only reach the other inputs at the
// moment of connecting. The second gesture is drawn from input to output to show that the layout
// still travels from the output to the input.
void FlowSceneTest::connectionFromExecutedItemHandsTheLayoutOn()
{
    RuleCanvas canvas;
    QVERIFY(canvas.edit->ExecuteOrOpenResults());
    Layout *layout = canvas.edit->layout;
    QVERIFY(layout);
    QCOMPARE(canvas.port("edit.out")->layout, layout);
    canvas.gesture("edit.out", "heal.in");
    QCOMPARE(canvas.port("heal.in")->layout, layout);
    canvas.gesture("export.in", "edit.out");
    QCOMPARE(canvas.port("export.in")->layout, layout);
}

void FlowSceneTest::connectionFollowsItsItems()
{
    RuleCanvas canvas;
    canvas.gesture("edit.out", "heal.in");
    FlowItemConnection *connection = canvas.port("heal.in")->connections.first();
    canvas.heal->setPos(300, 200);
    // The end moves with heal.in, 30 above the new centre: (300, 200) gives (300, 170). The start
    // stays at edit.out because Edit did not move.
    QCOMPARE(connection->endPoint, QPointF(300, 170));
    QCOMPARE(connection->startPoint, QPointF(0, 30));
}

// Gives the Delete tests a chain that has already run. The order matters: ports must exist before
// they are joined, the joins must be there before the run, and the log is cleared last so that a
// test sees only its own lines.
FlowSceneTest::Chain FlowSceneTest::BuildExecutedChain(TestCanvas &canvas)
{
    Chain chain;
    chain.source = canvas.add(NewSource(QStringLiteral("SOURCE"), &canvas.logger), QPointF(0, 0));
    chain.mid = canvas.add(new ScriptedItem(MAP_ITEM, QStringLiteral("MID"), &canvas.logger, LINK), QPointF(0, 120));
    chain.mid->AddInputPort();
    chain.mid->AddOutputPort();
    chain.sink = canvas.add(new ScriptedItem(EXPORT_ITEM, QStringLiteral("SINK"), &canvas.logger, NONE), QPointF(0, 240));
    chain.sink->AddInputPort();
    canvas.connect(chain.source->outputPorts.first(), chain.mid->inputPorts.first());
    canvas.connect(chain.mid->outputPorts.first(), chain.sink->inputPorts.first());
    RunFlow(canvas.view->scene, &canvas.logger);
    // QVERIFY expands to a bare return and cannot be used in a function that returns a value, so a
    // failed run is only reported as a warning here and the test goes on.
    for (FlowItem *item : {static_cast<FlowItem *>(chain.source), static_cast<FlowItem *>(chain.mid),
                           static_cast<FlowItem *>(chain.sink)})
        if (item->state != EXECUTED)
            qWarning("chain item %s did not execute", qPrintable(item->name));
    canvas.clearLog();
    return chain;
}

// The key is logged even when there is nothing to delete; items, connections and executed states
// must all survive it.
void FlowSceneTest::deleteWithNothingSelected()
{
    TestCanvas canvas;
    Chain chain = BuildExecutedChain(canvas);
    canvas.pressKey(Qt::Key_Delete);
    QCOMPARE(canvas.lines(), QStringList{QStringLiteral("Deleting items")});
    QCOMPARE(canvas.flowItems().size(), 3);
    QCOMPARE(canvas.connectionCount(), 2);
    QCOMPARE(chain.sink->state, int(EXECUTED));
}

void FlowSceneTest::deleteUpstreamItemResetsTheItemsBelow()
{
    TestCanvas canvas;
    Chain chain = BuildExecutedChain(canvas);
    // MID is a linking item and holds the very same layout pointer as SOURCE. That is why deleting
    // SOURCE must also clear the pointer in MID.
    QCOMPARE(chain.mid->layout, chain.source->layout);
    chain.source->setSelected(true);
    canvas.pressKey(Qt::Key_Delete);
    // The cascade runs downwards, MID before SINK, and SOURCE itself logs no reset.
    QCOMPARE(canvas.lines(), (QStringList{QStringLiteral("Deleting items"), QStringLiteral("'MID-RESET' was called"),
                                          QStringLiteral("'SINK-RESET' was called")}));
    QCOMPARE(canvas.flowItems().size(), 2);
    // Only SOURCE -> MID goes; MID -> SINK stays although both of its ends were reset.
    QCOMPARE(canvas.connectionCount(), 1);
    QCOMPARE(chain.mid->state, int(READY));
    QCOMPARE(chain.sink->state, int(READY));
    // Nothing points at the released layout any more.
    QCOMPARE(chain.mid->inputPorts.first()->layout, static_cast<Layout *>(nullptr));
    QCOMPARE(chain.mid->inputPorts.first()->connections.size(), 0);
    QCOMPARE(chain.mid->layout, static_cast<Layout *>(nullptr));
    QCOMPARE(chain.sink->inputPorts.first()->layout, static_cast<Layout *>(nullptr));
}

void FlowSceneTest::deleteMiddleItemResetsOnlyBelowIt()
{
    TestCanvas canvas;
    Chain chain = BuildExecutedChain(canvas);
    chain.mid->setSelected(true);
    canvas.pressKey(Qt::Key_Delete);
    QCOMPARE(canvas.lines(),
             (QStringList{QStringLiteral("Deleting items"), QStringLiteral("'SINK-RESET' was called")}));
    QCOMPARE(canvas.connectionCount(), 0);
    // The reset does not travel upwards: SOURCE stays executed and keeps its layout, losing only
    // the connection.
    QCOMPARE(chain.source->state, int(EXECUTED));
    QVERIFY(chain.source->layout);
    QCOMPARE(chain.source->outputPorts.first()->connections.size(), 0);
    QCOMPARE(chain.sink->state, int(READY));
    QCOMPARE(chain.sink->inputPorts.first()->connections.size(), 0);
    QCOMPARE(chain.sink->inputPorts.first()->layout, static_cast<Layout *>(nullptr));
}

void FlowSceneTest::deleteTwoSelectedItems()
{
    TestCanvas canvas;
    Chain chain = BuildExecutedChain(canvas);
    chain.source->setSelected(true);
    chain.sink->setSelected(true);
    canvas.pressKey(Qt::Key_Delete);
    // Both connections hang on a deleted item at one end, so MID is left alone and unconnected.
    QCOMPARE(canvas.flowItems(), QList<FlowItem *>{chain.mid});
    QCOMPARE(canvas.connectionCount(), 0);
    QCOMPARE(chain.mid->state, int(READY));
    // On a list, startsWith() compares the whole first entry. The other lines are only searched
    // for MID's reset, so the order in which the two items are deleted stays open.
    QVERIFY(canvas.lines().startsWith(QStringLiteral("Deleting items")));
    QVERIFY(canvas.lines().contains(QStringLiteral("'MID-RESET' was called")));
    QCOMPARE(canvas.console.itemInfoView->toPlainText(), QString());
}

// Press, Delete and release are sent separately because the key has to fall in the middle of the
// drag. Delete removes Edit, and the half-drawn connection that starts at its port must go with
// it.
void FlowSceneTest::deleteWhileDrawingAConnection()
{
    RuleCanvas canvas;
    canvas.edit->setSelected(true);
    // Both points are worked out up front, since edit.out no longer exists after the Delete.
    const QPoint from = canvas.viewPos(canvas.port("edit.out"));
    const QPoint to = canvas.viewPos(canvas.port("heal.in"));
    QTest::mousePress(canvas.view->viewport(), Qt::LeftButton, Qt::NoModifier, from);
    QVERIFY(canvas.view->sceneFilter->pendingConnection);
    canvas.pressKey(Qt::Key_Delete);
    QTest::mouseMove(canvas.view->viewport(), to);
    QTest::mouseRelease(canvas.view->viewport(), Qt::LeftButton, Qt::NoModifier, to);
    // The release over heal.in adds no line, neither a connection nor a refusal, because no
    // connection is pending by then.
    QCOMPARE(canvas.lines(), QStringList{QStringLiteral("Deleting items")});
    QCOMPARE(canvas.view->sceneFilter->pendingConnection, static_cast<FlowItemConnection *>(nullptr));
    QCOMPARE(canvas.connectionCount(), 0);
    QCOMPARE(canvas.flowItems().size(), 2);
    QCOMPARE(canvas.view->dragMode(), QGraphicsView::RubberBandDrag);
}

// In the scene the key does no more than log: Edit stays READY, so nothing was executed.
void FlowSceneTest::f5OnlyLogs()
{
    RuleCanvas canvas;
    canvas.pressKey(Qt::Key_F5);
    QCOMPARE(canvas.lines(), QStringList{QStringLiteral("Running flow")});
    QCOMPARE(canvas.edit->state, int(READY));
}

void FlowSceneTest::otherKeysAreConsumed()
{
    RuleCanvas canvas;
    canvas.edit->setSelected(true);
    // With Edit selected and focused, a key that got past the filter would have an item to reach.
    canvas.edit->setFocus();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    // Called directly to see the return value: true tells Qt to stop, so the scene never handles
    // the event.
    QVERIFY(canvas.view->sceneFilter->eventFilter(canvas.view->scene, &press));
    canvas.pressKey(Qt::Key_Left);
    QCOMPARE(canvas.lines(), QStringList());
    QCOMPARE(canvas.flowItems().size(), 3);
}

void FlowSceneTest::clickBringsItemToFront()
{
    RuleCanvas canvas;
    QTest::mouseClick(canvas.view->viewport(), Qt::LeftButton, Qt::NoModifier, canvas.viewPos(QPointF(210, 75)));
    // Each click raises the counter by 0.01 and gives the item the new value, so the item clicked
    // last lies on top: Heal gets 0.01, then Edit 0.02.
    QCOMPARE(canvas.heal->zValue(), 0.01);
    // 40 units left of Edit's centre, on its body and away from the output port, where a press
    // would start a connection.
    QTest::mouseClick(canvas.view->viewport(), Qt::LeftButton, Qt::NoModifier, canvas.viewPos(QPointF(-40, 0)));
    QCOMPARE(canvas.edit->zValue(), 0.02);
    QCOMPARE(canvas.view->sceneFilter->zCounter, 0.02);
    QVERIFY(canvas.edit->isSelected());
    QVERIFY(!canvas.heal->isSelected());
    QCOMPARE(canvas.flowItems().first(), canvas.edit);
}

void FlowSceneTest::selectionShowsItemInfo()
{
    RuleCanvas canvas;
    QTextEdit *info = canvas.console.itemInfoView;
    QTest::mouseClick(canvas.view->viewport(), Qt::LeftButton, Qt::NoModifier, canvas.viewPos(QPointF(210, 75)));
    QCOMPARE(info->toPlainText(), QStringLiteral("Heal info string"));
    QTest::mouseClick(canvas.view->viewport(), Qt::LeftButton, Qt::NoModifier, canvas.viewPos(QPointF(-40, 150)));
    QCOMPARE(info->toPlainText(), QStringLiteral("Export info string"));
    // A click on bare canvas clears the selection, and the info text has to go with it.
    QTest::mouseClick(canvas.view->viewport(), Qt::LeftButton, Qt::NoModifier, canvas.viewPos(QPointF(-200, 300)));
    QCOMPARE(info->toPlainText(), QString());
    QCOMPARE(canvas.lines(), QStringList());
}

void FlowSceneTest::itemAtFindsOnlyTheFlowsOwnItems()
{
    RuleCanvas canvas;
    FlowSceneEventFilter *filter = canvas.view->sceneFilter;
    // A plain rectangle that is not part of the flow. The point (-280, -280) lies inside it, so
    // the null result comes from ItemAt() passing over it and not from an empty spot.
    canvas.view->scene->addRect(-300, -300, 50, 50);
    QCOMPARE(filter->ItemAt(QPointF(-280, -280)), static_cast<QGraphicsItem *>(nullptr));
    QCOMPARE(filter->ItemAt(QPointF(-200, 300)), static_cast<QGraphicsItem *>(nullptr));
    // At a port the result is the port itself and not the item it belongs to; Edit is returned at
    // its centre, away from the port.
    QCOMPARE(filter->ItemAt(QPointF(0, 30)), static_cast<QGraphicsItem *>(canvas.port("edit.out")));
    // The 3 x 3 square reaches one unit beyond the port's edge.
    QCOMPARE(filter->ItemAt(QPointF(0, 35.5)), static_cast<QGraphicsItem *>(canvas.port("edit.out")));
    QCOMPARE(filter->ItemAt(QPointF(0, 0)), static_cast<QGraphicsItem *>(canvas.edit));
}

// Supplies main() with the application object that the widgets need. The moc file is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(FlowSceneTest)
#include "tst_FlowScene.moc"
