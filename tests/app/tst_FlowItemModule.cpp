// The flow item base as an item module compiles it (QUENLO_MODULE_BUILD,
// without the program's sources): right click only selects, ports paint in
// the module's reds, and the run button links without checks and cannot
// copy, since a module has no layout library.

#include "TestFlowItems.h"

#include <QContextMenuEvent>
#include <QGraphicsView>
#include <QtTest>

// Puts test items into a fresh TestFlow for each case, works them through a shown QGraphicsView or
// renders their ports, and compares the results. Two records tell what happened: the flow's
// journal lists operations such as EXECUTE, and its logger keeps the messages. The run button
// cases are table driven, where each row fixes the mode, the input situation and the expected
// journal, log, state and layout.
class FlowItemModuleTest : public QObject {
    Q_OBJECT

private slots:
    // The context menu event goes to the viewport, so it takes the view's normal route to the
    // item. Empty journal and log show that the click had no effect beyond the selection.
    void rightClickSelectsWithoutMenu()
    {
        TestFlow flow;
        TestItem *item = flow.Add("M", LINK);
        QGraphicsView view(&flow.scene);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        // Closes a menu should one appear, so that the test cannot hang.
        QStringList shown;
        WindowAnswer *menuAnswer = AnswerPopupMenu(QString(), &shown);
        const QPoint at = view.mapFromScene(item->pos());
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, view.viewport()->mapToGlobal(at));
        QApplication::sendEvent(view.viewport(), &event);
        menuAnswer->Withdraw(); // a menu would have been answered in its own loop by now

        QVERIFY(shown.isEmpty());
        QVERIFY(item->isSelected());
        QVERIFY(flow.journal.isEmpty());
        QVERIFY(flow.logger.lines.isEmpty());
    }

    void portColours()
    {
        TestFlow flow;
        TestItem *up = flow.Add("U", NEW, 0, true);
        TestItem *down = flow.Add("M", LINK, 1, false);
        // The area starts at -8 in both directions, so at one pixel per unit, image pixel (8, 8)
        // is the port's own origin and samples its fill.
        const QRectF area(-8, -8, 16, 16);
        FlowItemPort *input = down->inputPorts.first();

        const QImage free = Render(input, area);
        QCOMPARE(free.pixelColor(8, 8), QColor(255, 0, 0));
        QVERIFY(CountPixels(free, QColor(128, 0, 0)) > 0); // the pen
        QVERIFY(CountWhitish(Render(up->outputPorts.first(), area)) > 0); // the count

        flow.Connect(up, down);
        const QImage connected = Render(input, area);
        QCOMPARE(connected.pixelColor(8, 8), QColor(128, 0, 0));
        QCOMPARE(CountPixels(connected, QColor(255, 0, 0)), 0);
    }

    void runButton_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<bool>("executes");
        QTest::addColumn<QStringList>("log");
        QTest::addColumn<QString>("layout"); // "input", "null" or "new"
        QTest::newRow("LINK, input not connected") << int(LINK) << "input not connected" << true << QStringList() << "null";
        QTest::newRow("LINK, empty layout at the input")
            << int(LINK) << "empty layout at the input" << true << QStringList() << "input";
        QTest::newRow("LINK, no input port")
            << int(LINK) << "no input port" << true
            << QStringList{"[warning] : Flow item 'M' has no input port but LayoutOwnershipMode was set to 'LINK'"}
            << "null";
        QTest::newRow("COPY, layout at the input")
            << int(COPY) << "layout at the input" << false
            << QStringList{"[error] : Copying layout for 'M' is impossible: item modules have no layout library"}
            << "null";
        QTest::newRow("COPY, no input port")
            << int(COPY) << "no input port" << true
            << QStringList{"[warning] : Flow item 'M' has no input port but LayoutOwnershipMode was set to 'COPY'"}
            << "null";
        QTest::newRow("NEW") << int(NEW) << "input not connected" << true << QStringList() << "new";
    }

    // Pressed on the button itself, as a user would.
    void runButton()
    {
        QFETCH(int, mode);
        QFETCH(QString, fixture);
        QFETCH(bool, executes);
        QFETCH(QStringList, log);
        QFETCH(QString, layout);
        TestFlow flow;
        TestItem *up = flow.Add("U", NEW, 0, true);
        // The layout has to exist before U executes below; without this step U hands on an empty
        // layout, which is the other connected fixture.
        if (fixture == "layout at the input")
            up->ProduceLayout();
        TestItem *item = flow.Add("M", mode, fixture == "no input port" ? 0 : 1, true);
        TestItem *below = flow.Add("B", LINK);
        flow.Connect(item, below);
        if (fixture == "layout at the input" || fixture == "empty layout at the input") {
            flow.Connect(up, item);
            // Executing U after connecting places its layout at M's input port.
            QVERIFY(up->ExecuteOrOpenResults());
        }
        QGraphicsView view(&flow.scene);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Drops U's own execution from the journal. The logger is not cleared, so the log
        // comparison also covers the setup.
        flow.journal.clear();

        // The button starts at (34, -5) and is 16 x 16 in item coordinates, so (40, 0) lies inside
        // it.
        ClickViewport(view.viewport(), Qt::LeftButton, view.mapFromScene(item->pos() + QPointF(40, 0)));

        QCOMPARE(flow.journal, executes ? QStringList{"EXECUTE M"} : QStringList());
        QCOMPARE(flow.logger.lines, log);
        QCOMPARE(item->state, executes ? int(EXECUTED) : int(READY));
        if (layout == "input")
            QCOMPARE(item->layout, up->layout);
        else if (layout == "null")
            QCOMPARE(item->layout, nullptr);
        else
            QVERIFY(item->layout && item->layout != up->layout);
        // A successful run hands M's layout on to B, even when it is null, as in the unconnected
        // LINK row; after the refused copy B's port stays null.
        QCOMPARE(below->inputPorts.first()->layout, executes ? item->layout : nullptr);
    }
};

QTEST_MAIN(FlowItemModuleTest)
#include "tst_FlowItemModule.moc"
