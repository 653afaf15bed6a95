// Undo and redo of canvas edits in the main window: every step back and
// forth gives the canvas it had, and no step leaves a pointer to a released
// layout in a port, a linking item or the layout viewer (the sanitizer build
// stops at the first read of one).

#include "FlowDocumentTestSupport.h"

#include "ConsoleWidget.h"
#include "FlowItemDragRecord.h"
#include "FlowItem_Export.h"
#include "FlowScene.h"
#include "FlowWidget.h"
#include "LayoutLoader.h"
#include "LayoutPainter.h"
#include "Logger.h"

#include <QContextMenuEvent>
#include <QDockWidget>
#include <QPointer>
#include <QUndoStack>

class FlowUndoTest : public QObject {
    Q_OBJECT

    QTemporaryDir workDir;
    QString previousDir;
    QString layoutPath;
    Logger logger;
    QPointer<MainWindow> window;

    FlowScene *Scene() const { return window->flowWidget->scene; }
    QUndoStack *Stack() const { return Scene()->undoStack; }

    FlowItem *Drop(int itemType, const QPoint &offset) { return DropOnCanvas(window, itemType, offset, layoutPath); }

    FlowItem *ByName(const QString &name) const
    {
        for (FlowItem *item : FlowItemsOf(Scene()))
            if (item->name == name)
                return item;
        return nullptr;
    }

    void Join(FlowItem *from, FlowItem *to)
    {
        DragBetweenPorts(window->flowWidget, from->outputPorts[0], to->inputPorts[0]);
    }

    void DeleteWithKey(FlowItem *item)
    {
        Scene()->clearSelection();
        item->setSelected(true);
        QTest::keyClick(window->flowWidget, Qt::Key_Delete);
    }

    void Run()
    {
        RunDialogAnswers answers;
        window->OnMenu_Flow_Run();
    }

    // Reads what the viewer would draw, as it draws it, then checks every
    // layout pointer on the canvas.
    QString CheckLayouts()
    {
        QImage image(200, 150, QImage::Format_RGB32);
        QPainter painter(&image);
        PaintLayout(painter, window->layoutViewer->layout, image.width(), image.height());
        return StrayLayoutPointer(Scene());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(RegisterTestResources());
        QVERIFY(workDir.isValid());
        previousDir = QDir::currentPath();
        QDir::setCurrent(workDir.path());
        QVERIFY(PrepareWorkFolder(workDir.path(), false));
        CreateLayoutLoader(&logger, QStringLiteral(QUENLO_LAYOUT_LIBRARY_DIR));
        QVERIFY(layoutLoader && layoutLoader->library.isLoaded());
        layoutPath = workDir.filePath(QStringLiteral("chip.gds"));
        QVERIFY(WriteTwoLayerGds(layoutPath));
    }

    void cleanupTestCase()
    {
        DestroyLayoutLoader();
        QDir::setCurrent(previousDir);
    }

    void init()
    {
        window = new MainWindow(&logger);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }

    void cleanup()
    {
        // Only a flow that has a file is asked about on closing.
        if (window && !window->flowFilePath.isEmpty() && window->HasUnsavedChanges())
            AnswerMessageBox(QMessageBox::Discard);
        if (window)
            window->close();
        QTRY_VERIFY(window.isNull());
    }

    // Each kind of edit, then all of them undone one by one and redone one
    // by one: after every step the canvas is the one it was at that point.
    void everyEditUndoneAndRedone()
    {
        QStringList steps{"start"};
        QList<QStringList> canvases{Describe(Scene())};
        const auto edited = [&](const QString &step) {
            steps << step;
            canvases << Describe(Scene());
            return Stack()->count() == steps.size() - 1 && Stack()->index() == Stack()->count();
        };

        FlowItem *import = Drop(IMPORT_ITEM, QPoint(-150, -110));
        QVERIFY(import && edited("drop Import"));
        FlowItem *map = Drop(MAP_ITEM, QPoint(-150, 0));
        QVERIFY(map && edited("drop Map"));
        FlowItem *heal = Drop(HEAL_ITEM, QPoint(-150, 110));
        QVERIFY(heal && edited("drop Heal"));
        FlowItem *exportItem = Drop(EXPORT_ITEM, QPoint(150, 110));
        QVERIFY(exportItem);
        // The gear's output file is no edit of its own; it comes back with
        // the item after undoing its delete and redoing its drop.
        static_cast<FlowItem_Export *>(exportItem)->setOutputFileName(workDir.filePath(QStringLiteral("out.gds")));
        QVERIFY(edited("drop Export"));
        Join(import, map);
        QVERIFY(edited("connect Import and Map"));
        DragBetweenPorts(window->flowWidget, heal->inputPorts[0], map->outputPorts[0]); // drawn upwards
        QVERIFY(edited("connect Map and Heal"));
        Join(heal, exportItem);
        QVERIFY(edited("connect Heal and Export"));
        const QPointF from = map->pos();
        DragItemOnView(window->flowWidget, map, QPointF(100, 0));
        QVERIFY(map->pos() != from);
        QVERIFY(edited("move Map"));
        // A drag that ends where it began is no edit.
        DragItemOnView(window->flowWidget, heal, QPointF(0, 0));
        QCOMPARE(Stack()->count(), steps.size() - 1);

        // The Edit menu's Delete: the selected Map with both connections.
        Scene()->clearSelection();
        map->setSelected(true);
        window->deleteAction->trigger();
        QVERIFY(!ByName("MAP"));
        QVERIFY(edited("delete Map from the menu"));
        // The context menu's "Delete Item" is an edit as well.
        QStringList shown;
        AnswerPopupMenu(QStringLiteral("Delete Item"), &shown);
        const QPoint at = window->flowWidget->mapFromScene(exportItem->pos());
        QContextMenuEvent menu(QContextMenuEvent::Mouse, at, window->flowWidget->viewport()->mapToGlobal(at));
        QApplication::sendEvent(window->flowWidget->viewport(), &menu);
        QTRY_VERIFY(!ByName("EXPORT"));
        QVERIFY(edited("delete Export from its menu"));
        DeleteWithKey(import);
        QVERIFY(edited("delete Import with the key"));

        for (int step = steps.size() - 1; step > 0; --step) {
            window->undoAction->trigger();
            QVERIFY2(Describe(Scene()) == canvases[step - 1],
                     qPrintable(QStringLiteral("undo of '%1' gave\n%2\nnot\n%3")
                                    .arg(steps[step], Describe(Scene()).join('\n'), canvases[step - 1].join('\n'))));
        }
        QVERIFY(!window->undoAction->isEnabled());
        QVERIFY(!window->HasUnsavedChanges());
        for (int step = 1; step < steps.size(); ++step) {
            window->redoAction->trigger();
            QVERIFY2(Describe(Scene()) == canvases[step],
                     qPrintable(QStringLiteral("redo of '%1' gave\n%2\nnot\n%3")
                                    .arg(steps[step], Describe(Scene()).join('\n'), canvases[step].join('\n'))));
        }
        QVERIFY(!window->redoAction->isEnabled());
        QVERIFY(window->HasUnsavedChanges());
    }

    // Deleting executed items whose layouts are on show, undoing and redoing
    // it, and walking the whole history back and forth after a run: the
    // viewer, the ports and the linking Map item never keep a released
    // layout, and the flow runs again afterwards.
    void undoNeverKeepsAReleasedLayout()
    {
        FlowItem *import = Drop(IMPORT_ITEM, QPoint(-150, -110));
        FlowItem *map = Drop(MAP_ITEM, QPoint(-150, 0));
        FlowItem *extract = Drop(EXTRACT_ITEM, QPoint(-150, 110));
        QVERIFY(import && map && extract);
        Join(import, map);
        Join(map, extract);
        const int edits = Stack()->count();
        QCOMPARE(edits, 5);

        Run();
        QCOMPARE(extract->state, int(EXECUTED));
        QCOMPARE(map->layout, import->layout);
        import->ExecuteOrOpenResults(); // its layout on show
        QCOMPARE(window->layoutViewer->layout, import->layout);

        DeleteWithKey(import);
        QVERIFY(!window->layoutViewer->layout);
        QVERIFY(!map->layout);
        QCOMPARE(CheckLayouts(), QString());
        window->undoAction->trigger();
        import = ByName("IMPORT");
        QVERIFY(import);
        QCOMPARE(import->state, int(READY));
        QVERIFY(!import->layout);
        QCOMPARE(import->outputPorts[0]->connections.size(), 1);
        QCOMPARE(map->state, int(READY));
        QCOMPARE(CheckLayouts(), QString());
        window->redoAction->trigger();
        QCOMPARE(CheckLayouts(), QString());
        window->undoAction->trigger();
        QCOMPARE(CheckLayouts(), QString());

        // Again with everything executed and Extract's copy on show.
        Run();
        import = ByName("IMPORT");
        QCOMPARE(extract->state, int(EXECUTED));
        extract->ExecuteOrOpenResults();
        QCOMPARE(window->layoutViewer->layout, extract->layout);
        QVERIFY(window->layoutViewer->layout);
        for (int step = 0; step < edits; ++step) {
            window->undoAction->trigger();
            QCOMPARE(CheckLayouts(), QString());
        }
        QVERIFY(FlowItemsOf(Scene()).isEmpty());
        QVERIFY(!window->layoutViewer->layout);
        for (int step = 0; step < edits; ++step) {
            window->redoAction->trigger();
            QCOMPARE(CheckLayouts(), QString());
        }
        QCOMPARE(FlowItemsOf(Scene()).size(), 3);

        // The rebuilt flow runs; then its layouts on show go with an undo of
        // the connection and of the drop that made them.
        Run();
        extract = ByName("EXTRACT");
        QVERIFY(extract);
        QCOMPARE(extract->state, int(EXECUTED));
        extract->ExecuteOrOpenResults();
        QVERIFY(window->layoutViewer->layout);
        window->undoAction->trigger(); // the connection Map -> Extract
        QCOMPARE(extract->state, int(READY));
        QCOMPARE(CheckLayouts(), QString());
        ByName("IMPORT")->ExecuteOrOpenResults();
        QVERIFY(window->layoutViewer->layout);
        window->undoAction->trigger(); // the connection Import -> Map
        window->undoAction->trigger(); // the drop of Extract
        window->undoAction->trigger(); // the drop of Map
        QCOMPARE(CheckLayouts(), QString());
        window->undoAction->trigger(); // the drop of Import, whose layout is on show
        QVERIFY(!window->layoutViewer->layout);
        QCOMPARE(CheckLayouts(), QString());
    }
};

QTEST_MAIN(FlowUndoTest)
#include "tst_FlowUndo.moc"
