// The viewer's background render: large layouts are drawn on a worker
// thread while the window goes on, a newer view calls off an older render,
// a kept picture is shown again without drawing, and nothing that releases
// or changes a layout on show lets a render read it meanwhile (run under the
// address sanitizer too, where a render left reading a released layout
// stops the test).
//
// Without an OpenGL surface (the sanitizer run) the viewer never paints, so
// the tests bring its picture up to date themselves, as a paint would.
// Where a render must be under way when the test acts, a gate holds it
// before it draws, on any machine.

#include "AppTestSupport.h"
#include "FlowCanvasTestSupport.h"

#include "FlowItem.h"
#include "FlowItemConnection.h"
#include "FlowItemPort.h"
#include "FlowRun.h"
#include "FlowScene.h"
#include "FlowWidget.h"
#include "Layout.h"
#include "LayoutBuilder.h"
#include "LayoutPainter.h"
#include "LayoutViewer.h"
#include "LayoutViewerDisplay.h"
#include "Logger.h"
#include "MainWindow.h"

#include <QAction>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QOpenGLContext>
#include <QPainter>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace {

// Like the benchmark's hierarchical file, smaller: `leaves` cells of
// `rectangles` rectangles on 20 layers (a grid of 10 x 10, then again
// slightly moved), and a top cell placing them on a grid of `columns` x
// `rows` at a 12 µm pitch, each leaf as often as the next.
void BuildHierarchy(Layout *into, int leaves, int columns, int rows, int rectangles = 100)
{
    LayoutBuilder builder;
    builder.AddLibrary("HIER")->dbUnitInUserUnits = 0.001;
    std::vector<Element *> cells;
    for (int i = 0; i < leaves; ++i) {
        Element *leaf = builder.AddElement("LEAF" + std::to_string(i));
        for (int k = 0; k < rectangles; ++k) {
            const int32_t x = (k % 10) * 1000 + (i % 7) * 50 + (k / 100) * 13;
            const int32_t y = (k / 10 % 10) * 1000 + (k / 100) * 11;
            builder.AddRect(leaf, static_cast<int16_t>(k % 20), x, y, x + 600, y + 400);
        }
        cells.push_back(leaf);
    }
    Element *top = builder.AddElement("TOP");
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column)
            builder.AddSref(top, cells[((row * columns + column) * 7919LL) % leaves], column * 12000, row * 12000);
    into->libraries.swap(builder.layout->libraries);
}

QImage PaintedAtOnce(const Layout *layout, QSize size, const LayoutView &view = LayoutView())
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    PaintLayout(painter, layout, size.width(), size.height(), nullptr, DefaultFullDrawingWork, view);
    return image;
}

// Far more drawing than the viewer draws in the paint, so that it is drawn
// in the background.
void BuildLargeHierarchy(Layout *into)
{
    BuildHierarchy(into, 1000, 150, 120);
}

// Holds the viewer's renders before they draw, from the `pass`-th on (those
// before it draw at once), until the test opens the gate or the render is
// called off. A render held for a minute goes on, and the test then fails
// instead of hanging. Renders started while the gate is set must have ended
// before it goes.
class RenderGate {
public:
    explicit RenderGate(int pass = 0) : pass(pass)
    {
        LayoutViewer::holdRender = [this](const std::atomic<bool> &cancel) { Hold(cancel); };
    }
    ~RenderGate()
    {
        LayoutViewer::holdRender = nullptr;
        std::unique_lock<std::mutex> lock(mutex);
        open = true;
        changed.wait(lock, [this] { return !holding; });
    }
    void Open()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        open = true;
    }
    // Waits until a render is held at the gate.
    bool WaitUntilHeld()
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::minutes(1), [this] { return holding; });
    }
    bool TimedOut()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return timedOut;
    }

private:
    void Hold(const std::atomic<bool> &cancel)
    {
        std::unique_lock<std::mutex> lock(mutex);
        if (seen++ < pass || open)
            return;
        holding = true;
        changed.notify_all();
        // A call-off sets the flag without a word to the gate: it is looked
        // at every millisecond.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!open && !cancel.load()) {
            if (std::chrono::steady_clock::now() >= deadline) {
                timedOut = true;
                break;
            }
            changed.wait_for(lock, std::chrono::milliseconds(1));
        }
        holding = false;
        changed.notify_all();
    }

    const int pass;
    std::mutex mutex;
    std::condition_variable changed;
    int seen = 0;
    bool open = false;
    bool holding = false;
    bool timedOut = false;
};

// An input item whose layout is built by `fill`; its view button shows it.
class SourceItem : public FlowItem {
public:
    SourceItem(BasicLogger *logger, std::function<void(Layout *)> fill)
        : FlowItem(IMPORT_ITEM, "SOURCE", logger, NEW), fill(std::move(fill))
    {
        AddOutputPort();
    }
    bool Drop() override { return true; }
    bool Execute() override { return fill(layout), true; }
    bool OpenResults() override { return ShowLayoutInViewer(layout), true; }
    bool Reset() override { return true; }
    bool Properties() override { return true; }
    QString GetInfoString() override { return QString(); }
    QString GetTypeName() override { return "Source"; }

private:
    std::function<void(Layout *)> fill;
};

// An item that works on its input in place, as a linking item does.
class InPlaceItem : public FlowItem {
public:
    InPlaceItem(BasicLogger *logger, std::function<bool(Layout *)> work)
        : FlowItem(MAP_ITEM, "INPLACE", logger, LINK), work(std::move(work))
    {
        AddInputPort();
    }
    bool Drop() override { return true; }
    bool Execute() override { return work(layout); }
    bool OpenResults() override { return true; }
    bool Reset() override { return true; }
    bool Properties() override { return true; }
    QString GetInfoString() override { return QString(); }
    QString GetTypeName() override { return "InPlace"; }

private:
    std::function<bool(Layout *)> work;
};

// The main window with its viewer dock at a known size.
struct Window {
    Logger logger;
    QPointer<MainWindow> window;
    LayoutViewer *viewer = nullptr;
    bool exposed = false;

    Window()
    {
        window = new MainWindow(&logger);
        window->show();
        window->layoutViewerDock->show();
        viewer = window->layoutViewer;
        exposed = QTest::qWaitForWindowExposed(window);
    }
    ~Window() { delete window; }
    FlowScene *scene() { return window->flowWidget->scene; }
};

} // namespace

class LayoutViewerRenderTest : public QObject {
    Q_OBJECT

    QTemporaryDir workDir;
    QString previousDir;

private slots:
    void initTestCase()
    {
        QVERIFY(workDir.isValid());
        previousDir = QDir::currentPath();
        QDir::setCurrent(workDir.path()); // the main window writes its log here
    }

    void cleanupTestCase() { QDir::setCurrent(previousDir); }

    // A small layout is drawn in the paint; a large one on the worker
    // thread, into the very same picture, which is then kept: asking again
    // draws nothing.
    void smallAtOnceLargeInTheBackground()
    {
        LayoutViewer viewer;
        viewer.resize(300, 200);
        LayoutBuilder small;
        Element *top = small.AddElement("TOP");
        small.AddRect(top, 1, 0, 0, 100, 50);
        viewer.layout = small.layout;
        QVERIFY(viewer.PreparePicture());
        QVERIFY(!viewer.IsRendering());
        QCOMPARE(viewer.Picture(), PaintedAtOnce(small.layout, QSize(300, 200)));

        LayoutBuilder large;
        BuildLargeHierarchy(large.layout);
        viewer.layout = large.layout;
        QVERIFY(!viewer.PreparePicture());
        QVERIFY(viewer.IsRendering());
        QSignalSpy ready(&viewer, &LayoutViewer::pictureReady);
        QVERIFY(viewer.WaitForPicture(120000));
        QCOMPARE(ready.count(), 1);
        QVERIFY(!viewer.IsRendering());
        QCOMPARE(viewer.Picture(), PaintedAtOnce(large.layout, QSize(300, 200)));
        QCOMPARE(viewer.scale, std::min(viewer.scaleX, viewer.scaleY));
        QVERIFY(viewer.scale > 0);

        const int renders = viewer.Renders();
        QVERIFY(viewer.PreparePicture());
        viewer.update();
        QCoreApplication::processEvents();
        QVERIFY(viewer.PreparePicture());
        QCOMPARE(viewer.Renders(), renders);
        QCOMPARE(viewer.CancelledRenders(), 0);

        // Zoom and pan steps take the paint cache of the first picture
        // along, and draw what a paint without any cache draws.
        QVERIFY(viewer.HasPaintCache());
        viewer.ZoomAbout(3.0, QPointF(70, 150));
        QVERIFY(!viewer.PreparePicture());
        QVERIFY2(!viewer.HasPaintCache(), "the render left the cache behind");
        QVERIFY(viewer.WaitForPicture(120000));
        QVERIFY(viewer.HasPaintCache());
        QCOMPARE(viewer.Picture(), PaintedAtOnce(large.layout, QSize(300, 200), viewer.View()));
        viewer.PanBy(QPointF(40, -25));
        QVERIFY(viewer.WaitForPicture(120000));
        QCOMPARE(viewer.Picture(), PaintedAtOnce(large.layout, QSize(300, 200), viewer.View()));

        // Another layout starts without the cache of the last one.
        viewer.layout = small.layout;
        QVERIFY(viewer.PreparePicture());
        QCOMPARE(viewer.Picture(), PaintedAtOnce(small.layout, QSize(300, 200)));
        viewer.ShowNothing();
        QVERIFY(!viewer.HasPaintCache());
    }

    // Shown on screen: uncovering and repainting put the kept picture back
    // without drawing; a slightly larger widget shows the old picture
    // stretched until the new one is there.
    void uncoverReusesThePicture()
    {
        RenderGate gate(1); // the render after the resize
        LayoutBuilder large;
        BuildLargeHierarchy(large.layout);
        LayoutViewer viewer;
        viewer.layout = large.layout;
        viewer.resize(320, 240);
        viewer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&viewer));
        if (!viewer.context() || !viewer.context()->isValid())
            QSKIP("no OpenGL context: the viewer does not paint");
        QVERIFY(viewer.WaitForPicture(120000));
        const QImage shown = viewer.grabFramebuffer().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shown, viewer.Picture().convertToFormat(QImage::Format_RGB32));
        const int renders = viewer.Renders();

        QWidget cover;
        cover.setGeometry(viewer.geometry());
        cover.show();
        QVERIFY(QTest::qWaitForWindowExposed(&cover));
        cover.hide();
        QTest::qWait(50);
        viewer.repaint();
        QCOMPARE(viewer.grabFramebuffer().convertToFormat(QImage::Format_RGB32), shown);
        QCOMPARE(viewer.Renders(), renders);
        QVERIFY(!viewer.IsRendering());

        viewer.resize(324, 242);
        QCoreApplication::processEvents();
        const QImage stretched = viewer.grabFramebuffer();
        QCOMPARE(stretched.size(), QSize(324, 242));
        QVERIFY(viewer.IsRendering());
        gate.Open();
        QVERIFY(viewer.WaitForPicture(120000));
        QCOMPARE(viewer.Renders(), renders + 1);
    }

    // Zooming while a render runs calls it off; the picture that comes is
    // the one of the newest view, as the painter draws it.
    void newViewCallsOffTheRender()
    {
        RenderGate gate;
        LayoutBuilder large;
        BuildLargeHierarchy(large.layout);
        LayoutViewer viewer;
        viewer.resize(300, 200);
        viewer.layout = large.layout;
        QVERIFY(!viewer.PreparePicture());
        QVERIFY(viewer.IsRendering());
        viewer.ZoomAbout(2.0, QPointF(100, 80));
        QVERIFY(!viewer.PreparePicture());
        QCOMPARE(viewer.CancelledRenders(), 1);
        viewer.PanBy(QPointF(-30, 10));
        gate.Open();
        QVERIFY(viewer.WaitForPicture(120000));
        QCOMPARE(viewer.CancelledRenders(), 2);
        QCOMPARE(viewer.Picture(), PaintedAtOnce(large.layout, QSize(300, 200), viewer.View()));
    }

    // Whatever releases the layout on show while it is being rendered first
    // calls the render off and waits for it; the render is really under
    // way when that happens.
    void releaseDuringRenderWaitsForIt_data()
    {
        QTest::addColumn<QString>("release");
        // Released during the first render, or during a zoom step after it,
        // which reads the paint cache that the first one filled.
        QTest::addColumn<bool>("zoomed");
        const char *const releases[] = {"delete", "rerun", "reset", "edit", "other", "close"};
        const char *const names[] = {"item deleted", "item run again", "flow reset", "item deleted as an edit",
                                     "other layout set, then released", "window closed"};
        for (int i = 0; i < 6; ++i) {
            QTest::newRow(names[i]) << releases[i] << false;
            QTest::newRow(qPrintable(QString(names[i]) + ", zoomed")) << releases[i] << true;
        }
    }

    void releaseDuringRenderWaitsForIt()
    {
        QFETCH(QString, release);
        QFETCH(bool, zoomed);
        RenderGate gate(zoomed ? 1 : 0);
        Window shown;
        QVERIFY(shown.exposed);
        LayoutViewer *viewer = shown.viewer;
        auto *item = new SourceItem(&shown.logger, BuildLargeHierarchy);
        shown.scene()->addItem(item);
        auto *other = new SourceItem(&shown.logger, [](Layout *layout) { BuildHierarchy(layout, 10, 4, 4); });
        shown.scene()->addItem(other);
        QVERIFY(item->ExecuteOrOpenResults());
        QVERIFY(other->ExecuteOrOpenResults());
        QVERIFY(item->ExecuteOrOpenResults()); // the view button
        QCOMPARE(viewer->layout, item->layout);
        QVERIFY(!viewer->PreparePicture());
        if (zoomed) {
            QVERIFY(viewer->WaitForPicture(120000));
            QVERIFY(viewer->HasPaintCache());
            viewer->ZoomAbout(2.0, QPointF(60, 40));
            QVERIFY(!viewer->PreparePicture());
            QVERIFY(!viewer->HasPaintCache()); // the render has it
        }
        QVERIFY2(gate.WaitUntilHeld(), "no render was under way before the release");
        QVERIFY(viewer->IsRendering());
        const int cancelled = viewer->CancelledRenders();

        if (release == "delete") {
            delete item;
        } else if (release == "rerun") {
            item->state = READY;
            QVERIFY(item->ExecuteOrOpenResults());
        } else if (release == "reset") {
            shown.window->resetAction->trigger();
            QCOMPARE(viewer->layout, nullptr);
            delete item; // its layout goes only now, with nothing reading it
        } else if (release == "edit") {
            item->setSelected(true);
            shown.window->deleteAction->trigger();
            QVERIFY(FlowItemsOf(shown.scene()) == QList<FlowItem *>{other});
        } else if (release == "other") {
            // Set as the users of the viewer may, with no paint since: the
            // render of the first layout goes on until that one goes.
            viewer->layout = other->layout;
            delete item;
        } else if (release == "close") {
            // The window takes the viewer with it first, then the canvas
            // with the layout; a render left reading it would be caught by
            // the address sanitizer.
            shown.window->close();
            delete shown.window;
            return;
        }
        QVERIFY(!viewer->IsRendering());
        QCOMPARE(viewer->CancelledRenders(), cancelled + 1);
        if (release != "other")
            QCOMPARE(viewer->layout, nullptr);
        QVERIFY2(!viewer->HasPaintCache(), "a cache of the released layout is kept");
        // Nothing is left to draw from the released layout, nor a render of
        // no layout (the gate would hold it).
        QVERIFY(viewer->WaitForPicture(10000));
        QVERIFY(!gate.TimedOut());
    }

    // A run holds renders off: an item that changes the layout on show in
    // place, while its dialog spins an event loop in which the viewer is
    // asked to paint, finds no render reading it and no paint cache kept
    // from before; after the run the picture is drawn afresh, with the
    // change.
    void runHoldsRendersOff()
    {
        Window shown;
        QVERIFY(shown.exposed);
        LayoutViewer *viewer = shown.viewer;
        auto *source = new SourceItem(&shown.logger, BuildLargeHierarchy);
        shown.scene()->addItem(source);
        bool checked = false;
        auto *inPlace = new InPlaceItem(&shown.logger, [&](Layout *layout) {
            if (viewer->IsRendering() || viewer->HasPaintCache() || !layout)
                return false;
            QTest::qWait(30); // a dialog's event loop
            viewer->update();
            viewer->PreparePicture();
            QTest::qWait(30);
            if (viewer->IsRendering())
                return false;
            Library *library = layout->libraries.front();
            Element *top = nullptr;
            for (Element *element : library->elements)
                if (element->name == "TOP")
                    top = element;
            auto *rectangle = new BoundaryGeometry;
            rectangle->layer = 1;
            rectangle->points = {{0, 0}, {900000, 0}, {900000, 700000}, {0, 700000}, {0, 0}};
            top->geometries.push_back(rectangle);
            checked = true;
            return true;
        });
        shown.scene()->addItem(inPlace);
        Join(source, inPlace);
        QVERIFY(source->ExecuteOrOpenResults());
        inPlace->inputPorts.first()->layout = source->layout;
        QVERIFY(source->ExecuteOrOpenResults()); // shown
        QVERIFY(!viewer->PreparePicture());
        QVERIFY(viewer->WaitForPicture(120000));
        // A zoom step under way, with the cache of the first picture, when
        // the run starts.
        viewer->ZoomAbout(2.0, QPointF(50, 50));
        QVERIFY(!viewer->PreparePicture());
        QVERIFY(viewer->IsRendering());
        const int renders = viewer->Renders();

        shown.window->runAction->trigger();
        QVERIFY(checked);
        QCOMPARE(inPlace->state, int(EXECUTED));
        QVERIFY(!viewer->PreparePicture()); // the kept picture may show something else now
        QVERIFY(viewer->WaitForPicture(120000));
        QCOMPARE(viewer->Renders(), renders + 1);
        const QSize size = viewer->Picture().size();
        QCOMPARE(viewer->Picture(), PaintedAtOnce(source->layout, size, viewer->View()));
    }

    // The window goes on while a large hierarchy is shown and zoomed: with
    // every render held before it draws, the paints, the zoom steps and the
    // event loop go on without waiting for one, and the pictures that come
    // once the renders may draw are the painter's. How long the window waits
    // between events is the benchmark's to measure (bench/viewgaps); the
    // figures are printed for reading.
    void eventLoopStaysResponsive()
    {
        // As many placements as the benchmark's hierarchical file has, of
        // cells a few pixels wide.
        LayoutBuilder large;
        const QSize size(1000, 800);
        BuildHierarchy(large.layout, 500, 400, 300);
        QElapsedTimer clock;
        clock.start();
        const QImage once = PaintedAtOnce(large.layout, size);
        const qint64 atOnceMs = clock.elapsed();

        LayoutViewer viewer;
        viewer.resize(size);
        viewer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&viewer));

        auto gaps = std::make_unique<GapMeter>();
        {
            RenderGate gate;
            clock.restart();
            viewer.layout = large.layout;
            viewer.update();
            viewer.PreparePicture();
            QVERIFY(gate.WaitUntilHeld());
            const int ticks = gaps->Ticks();
            viewer.repaint();
            QTest::qWait(50);
            QVERIFY2(gaps->Ticks() > ticks, "the event loop stood still while the render was held");
            gate.Open();
            QVERIFY(viewer.WaitForPicture(300000));
            QVERIFY(!gate.TimedOut());
        }
        const qint64 firstPictureMs = clock.elapsed();
        QCOMPARE(viewer.Picture().convertToFormat(QImage::Format_RGB32), once);

        // Zoom steps in quick succession, each calling off the held render
        // of the one before; then one to wait for.
        {
            RenderGate gate;
            clock.restart();
            const QPointF points[] = {{500, 400}, {300, 200}, {700, 600}, {450, 420}};
            const int cancelled = viewer.CancelledRenders();
            for (const QPointF &at : points) {
                viewer.ZoomAbout(1.6, at);
                viewer.PreparePicture();
                viewer.repaint();
                QTest::qWait(40);
            }
            QCOMPARE(viewer.CancelledRenders(), cancelled + 3);
            gate.Open();
            QVERIFY(viewer.WaitForPicture(300000));
            QVERIFY(!gate.TimedOut());
        }
        const qint64 zoomMs = clock.elapsed();
        QCOMPARE(viewer.Picture().convertToFormat(QImage::Format_RGB32),
                 PaintedAtOnce(large.layout, size, viewer.View()));
        qInfo("one paint on the GUI thread %lld ms; first picture in the background, held until the loop had gone "
              "on, %lld ms; four zoom steps 40 ms apart and the last picture %lld ms; longest event-loop gap %lld ms",
              atOnceMs, firstPictureMs, zoomMs, gaps->Longest());
    }
};

QTEST_MAIN(LayoutViewerRenderTest)
#include "tst_LayoutViewerRender.moc"
