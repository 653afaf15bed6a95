// The layout viewer as a widget: pixels read back from its framebuffer, the
// fit it keeps, and the main window keeping it clear of released layouts.
// The drawing rules themselves are tested on the painter (tests/logic).
//
// Also run with the X11 platform's OpenGL switched off: the pixel tests are
// then skipped, and the rest shows that the viewer copes without a context.

#include "AppTestSupport.h"

#include "FlowItem.h"
#include "Layout.h"
#include "LayoutViewer.h"
#include "LayoutViewerPanel.h"
#include "CellTree.h"
#include "LayerPanel.h"
#include "Logger.h"
#include "MainWindow.h"
#include "OutlineImages.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTimer>
#include <QDockWidget>
#include <QLabel>
#include <QListWidget>
#include <QToolButton>
#include <QOpenGLContext>
#include <QPointer>
#include <QComboBox>
#include <QSpinBox>
#include <QTreeWidget>
#include <QtTest>

namespace {

// One top-level element holding a rectangle, with the library box set to it.
Layout *RectangleLayout(int32_t x1, int32_t y1)
{
    auto *layout = new Layout;
    auto *library = new Library;
    layout->libraries.push_back(library);
    auto *element = new Element;
    element->name = "TOP";
    library->elements.push_back(element);
    auto *rectangle = new BoundaryGeometry;
    rectangle->layer = 1;
    rectangle->points = {{0, 0}, {x1, 0}, {x1, y1}, {0, y1}, {0, 0}};
    element->geometries.push_back(rectangle);
    library->layers.push_back(Layer{1, {}, {rectangle}});
    library->maxX = element->maxX = x1;
    library->maxY = element->maxY = y1;
    return layout;
}

// An item that owns a layout, as Import and Extract do.
class OwningItem : public FlowItem {
public:
    explicit OwningItem(BasicLogger *logger) : FlowItem(IMPORT_ITEM, "OWNER", logger, NEW) {}
    bool Drop() override { return true; }
    bool Execute() override { return true; }
    bool OpenResults() override { return true; }
    bool Reset() override { return true; }
    bool Properties() override { return true; }
    QString GetInfoString() override { return QString(); }
    QString GetTypeName() override { return "Owner"; }
};

} // namespace

class LayoutViewerTest : public QObject {
    Q_OBJECT

    QTemporaryDir workDir;
    QString previousDir;

    // The viewer shown at the given size, or null (with the test skipped
    // by the caller) when it got no OpenGL context.
    static bool ShowWithContext(LayoutViewer &viewer, QSize size)
    {
        viewer.resize(size);
        viewer.show();
        if (!QTest::qWaitForWindowExposed(&viewer))
            return false;
        return viewer.context() && viewer.context()->isValid() && viewer.size() == size;
    }

    static QImage Grab(LayoutViewer &viewer)
    {
        return viewer.grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(workDir.isValid());
        previousDir = QDir::currentPath();
        QDir::setCurrent(workDir.path()); // the main window writes its log here
    }

    void cleanupTestCase() { QDir::setCurrent(previousDir); }

    void startsEmpty()
    {
        LayoutViewer viewer;
        QCOMPARE(viewer.layout, nullptr);
        QVERIFY(qobject_cast<QOpenGLWidget *>(&viewer));
    }

    // A 100 by 100 square in a 210 by 110 view: the rectangle spans
    // (60, 105) to (159, 5), the box outline starts at (60, 5), 99 by 99.
    void drawsTheLayoutIntoItsFramebuffer()
    {
        std::unique_ptr<Layout, void (*)(Layout *)> layout(RectangleLayout(100, 100), DeleteLayout);
        LayoutViewer viewer;
        viewer.layout = layout.get();
        if (!ShowWithContext(viewer, QSize(210, 110)))
            QSKIP("no OpenGL context for the viewer");

        const QImage image = Grab(viewer);
        const QImage expected = Expected(QSize(210, 110), {{60, 5, 159, 5}, {60, 104, 159, 104}, {60, 105, 159, 105},
                                                           {60, 5, 60, 105}, {159, 5, 159, 105}});
        const QString difference = FirstDifference(image, expected);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
        QCOMPARE(viewer.viewHeight, 110);
        QCOMPARE(viewer.offsetX, 55);
        QCOMPARE(viewer.scaleX, 200.0 / 101);
        QCOMPARE(viewer.scaleY, 100.0 / 101);
        QCOMPARE(viewer.scale, 100.0 / 101);

        // Emptied, it shows black only and keeps the last fit.
        viewer.layout = nullptr;
        viewer.update();
        const QString blank = FirstDifference(Grab(viewer), Expected(QSize(210, 110), {}));
        QVERIFY2(blank.isEmpty(), qPrintable(blank));
        QCOMPARE(viewer.offsetX, 55);
    }

    void nothingToDrawIsBlack_data()
    {
        QTest::addColumn<bool>("withLayout");
        QTest::newRow("no layout") << false;
        QTest::newRow("layout without a library") << true;
    }

    void nothingToDrawIsBlack()
    {
        QFETCH(bool, withLayout);
        Layout empty;
        LayoutViewer viewer;
        viewer.layout = withLayout ? &empty : nullptr;
        if (!ShowWithContext(viewer, QSize(64, 48)))
            QSKIP("no OpenGL context for the viewer");
        const QString difference = FirstDifference(Grab(viewer), Expected(QSize(64, 48), {}));
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
        QCOMPARE(viewer.viewHeight, 0); // no fit was computed
    }

    // Shown, painted and grabbed without a context (when the platform has
    // none): nothing to see, nothing fails.
    void withoutContextNothingFails()
    {
        std::unique_ptr<Layout, void (*)(Layout *)> layout(RectangleLayout(10, 10), DeleteLayout);
        LayoutViewer viewer;
        viewer.layout = layout.get();
        viewer.resize(50, 40);
        viewer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&viewer));
        viewer.update();
        QCoreApplication::processEvents();
        const QImage image = viewer.grabFramebuffer();
        if (viewer.context() && viewer.context()->isValid())
            QCOMPARE(image.size(), QSize(50, 40));
        else
            QVERIFY(image.isNull());
    }

    // Wheel, drag, keys and double click on a 100 by 100 square in a 210 by
    // 110 view, whose fitted picture is known to the pixel.
    // A wide layout sits at the bottom of the outline picture: + zooms
    // about the point of the drawing nearest the centre, not into black;
    // with layer colours the drawing is centred and + zooms about the centre.
    void zoomInStaysOnTheDrawing()
    {
        std::unique_ptr<Layout, void (*)(Layout *)> layout(RectangleLayout(399, 99), DeleteLayout);
        LayoutViewer viewer;
        viewer.layout = layout.get();
        if (!ShowWithContext(viewer, QSize(210, 210)))
            QSKIP("no OpenGL context for the viewer");
        viewer.grabFramebuffer();
        // The drawing's top edge: 210 - 99 * 0.5 - 5.
        QTest::keyClick(&viewer, Qt::Key_Plus);
        QCOMPARE(viewer.View().shiftX, 105 * (1 - 1.25));
        QCOMPARE(viewer.View().shiftY, 155.5 * (1 - 1.25));
        viewer.FitView();
        viewer.SetLayerColours(true);
        viewer.grabFramebuffer();
        QTest::keyClick(&viewer, Qt::Key_Plus);
        QCOMPARE(viewer.View().shiftY, 105 * (1 - 1.25));
        viewer.layout = nullptr;
    }

    void zoomAndPan()
    {
        std::unique_ptr<Layout, void (*)(Layout *)> layout(RectangleLayout(100, 100), DeleteLayout);
        layout->libraries[0]->dbUnitInUserUnits = 0.5;
        LayoutViewer viewer;
        viewer.layout = layout.get();
        if (!ShowWithContext(viewer, QSize(210, 110)))
            QSKIP("no OpenGL context for the viewer");
        const QImage fitted = Expected(QSize(210, 110), {{60, 5, 159, 5}, {60, 104, 159, 104}, {60, 105, 159, 105},
                                                         {60, 5, 60, 105}, {159, 5, 159, 105}});
        QCOMPARE(Grab(viewer), fitted);

        // The readout: the layout's origin lies at (60, 105); half a unit
        // of the square per pixel, in user units of 0.5.
        QCOMPARE(viewer.PositionText(QPointF(60, 105)), QString("x 0.000 y 0.000"));
        QCOMPARE(viewer.PositionText(QPointF(110, 55)), QString("x 25.250 y 25.250"));
        // With the size of the units in the file, the unit's name; as many
        // decimals as a database unit needs (here 1 pm in micrometres).
        layout->libraries[0]->dbUnitInUserUnits = 1e-6;
        layout->libraries[0]->dbUnitInMeters = 1e-12;
        QCOMPARE(viewer.PositionText(QPointF(60, 105)), QString("x 0.000000 y 0.000000 µm"));
        layout->libraries[0]->dbUnitInUserUnits = 0.5;
        layout->libraries[0]->dbUnitInMeters = 0;

        // The wheel zooms about the cursor: the layout point under it stays.
        const QString under = viewer.PositionText(QPointF(80, 30));
        QWheelEvent wheel(QPointF(80, 30), viewer.mapToGlobal(QPoint(80, 30)), QPoint(), QPoint(0, 240),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&viewer, &wheel);
        QCOMPARE(viewer.View().zoom, 1.25 * 1.25);
        QCOMPARE(viewer.PositionText(QPointF(80, 30)), under);
        const QImage zoomed = Grab(viewer);
        QVERIFY(zoomed != fitted);

        // A left drag moves the picture by the drag.
        QTest::mousePress(&viewer, Qt::LeftButton, Qt::NoModifier, QPoint(100, 50));
        QTest::mouseMove(&viewer, QPoint(120, 60));
        QTest::mouseMove(&viewer, QPoint(130, 70));
        QTest::mouseRelease(&viewer, Qt::LeftButton, Qt::NoModifier, QPoint(130, 70));
        const QImage dragged = Grab(viewer);
        for (int y = 20; y < 110; ++y)
            for (int x = 30; x < 210; ++x)
                QVERIFY2(dragged.pixel(x, y) == zoomed.pixel(x - 30, y - 20),
                         qPrintable(QString("pixel (%1, %2)").arg(x).arg(y)));

        // Home, and a double click, return to the fitted picture.
        QTest::keyClick(&viewer, Qt::Key_Home);
        QCOMPARE(Grab(viewer), fitted);
        QTest::keyClick(&viewer, Qt::Key_Plus);
        QCOMPARE(viewer.View().zoom, 1.25);
        QTest::keyClick(&viewer, Qt::Key_Left);
        QCOMPARE(viewer.View().shiftX, 105 * (1 - 1.25) + 210 / 8.0); // zoomed about the centre, then moved
        QTest::mouseDClick(&viewer, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
        QVERIFY(viewer.View().IsFitted());
        QCOMPARE(Grab(viewer), fitted);

        // Zooming in and out again about the centre is the fitted picture
        // again, to the pixel.
        QTest::keyClick(&viewer, Qt::Key_Plus);
        QTest::keyClick(&viewer, Qt::Key_Minus);
        QVERIFY(viewer.View().IsFitted());
        QCOMPARE(Grab(viewer), fitted);

        // Shift and a left drag measure: the ruler gives the length and the
        // runs between the layout points under its ends, drawn over the
        // picture until Esc.
        const QString startText = viewer.PositionText(QPointF(60, 105)), endText = viewer.PositionText(QPointF(110, 55));
        QTest::mousePress(&viewer, Qt::LeftButton, Qt::ShiftModifier, QPoint(60, 105));
        QTest::mouseMove(&viewer, QPoint(90, 80));
        QTest::mouseMove(&viewer, QPoint(110, 55));
        QTest::mouseRelease(&viewer, Qt::LeftButton, Qt::ShiftModifier, QPoint(110, 55));
        QVERIFY(viewer.View().IsFitted()); // measuring does not pan
        QCOMPARE(startText, QString("x 0.000 y 0.000"));
        QCOMPARE(endText, QString("x 25.250 y 25.250"));
        QCOMPARE(viewer.RulerText(), QString("distance %1 dx 25.250 dy 25.250").arg(std::hypot(25.25, 25.25), 0, 'f', 3));
        QVERIFY(Grab(viewer) != fitted);
        QTest::keyClick(&viewer, Qt::Key_Escape);
        QCOMPARE(viewer.RulerText(), QString());
        QCOMPARE(Grab(viewer), fitted);

        // A right drag frames what to zoom to: the frame's centre comes to
        // the widget's centre, and the frame fills the widget as far as its
        // shape lets it.
        const QString frameCentre = viewer.PositionText(QPointF(85, 30));
        QTest::mousePress(&viewer, Qt::RightButton, Qt::NoModifier, QPoint(60, 5));
        QTest::mouseMove(&viewer, QPoint(90, 40));
        QTest::mouseRelease(&viewer, Qt::RightButton, Qt::NoModifier, QPoint(110, 55));
        QCOMPARE(viewer.View().zoom, std::min(210 / 50.0, 110 / 50.0));
        QCOMPARE(viewer.PositionText(QPointF(105, 55)), frameCentre);
        QTest::keyClick(&viewer, Qt::Key_Home);

        // A cell chosen in the panel's list is drawn alone as the top; the
        // first entry draws every top cell again.
        {
            std::unique_ptr<Layout, void (*)(Layout *)> two(RectangleLayout(100, 100), DeleteLayout);
            auto *other = new Element;
            other->name = "OTHER";
            auto *square = new BoundaryGeometry;
            square->layer = 2;
            square->points = {{300, 0}, {310, 0}, {310, 10}, {300, 10}, {300, 0}};
            other->geometries.push_back(square);
            other->minX = 300, other->maxX = 310, other->maxY = 10;
            two->libraries[0]->elements.push_back(other);
            two->libraries[0]->maxX = 310;
            LayoutViewerPanel panel(new LayoutViewer);
            LayoutViewer *shown = panel.findChild<LayoutViewer *>();
            shown->layout = two.get();
            panel.resize(300, 200);
            panel.show();
            if (QTest::qWaitForWindowExposed(&panel)) {
                QTRY_COMPARE(panel.cellBox->count(), 3);
                QCOMPARE(panel.cellBox->itemText(2), QString("OTHER"));
                const QImage all = Grab(*shown);
                panel.cellBox->setCurrentIndex(2);
                emit panel.cellBox->activated(2);
                QCOMPARE(shown->View().topCell, other);
                QVERIFY(Grab(*shown) != all);
                emit panel.cellBox->activated(0);
                QCOMPARE(shown->View().topCell, static_cast<const Element *>(nullptr));
                QCOMPARE(Grab(*shown), all);
            }
            shown->layout = nullptr;
        }

        // A left click that does not pan selects the shape under it.
        QTest::mouseClick(&viewer, Qt::LeftButton, Qt::NoModifier, QPoint(110, 55));
        QCOMPARE(viewer.SelectionText(), QString("BOUNDARY 1/0 in TOP: 5 points (0.000, 0.000) (50.000, 0.000) "
                                                 "(50.000, 50.000) (0.000, 50.000) (0.000, 0.000)"));
        QVERIFY(viewer.View().IsFitted());
        // The shape is rimmed over the picture, which stays the fit's.
        QVERIFY(Grab(viewer) != fitted);
        QCOMPARE(viewer.Picture(), fitted);
        QTest::mouseClick(&viewer, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
        QCOMPARE(viewer.SelectionText(), QString());
        QCOMPARE(Grab(viewer), fitted);

        // Another layout starts fitted.
        QTest::keyClick(&viewer, Qt::Key_Minus);
        QVERIFY(!viewer.View().IsFitted());
        std::unique_ptr<Layout, void (*)(Layout *)> other(RectangleLayout(100, 100), DeleteLayout);
        viewer.layout = other.get();
        viewer.update();
        QCOMPARE(Grab(viewer), fitted);
        QVERIFY(viewer.View().IsFitted());
    }

    // The bar drives the viewer and shows where the cursor is; the colour
    // toggle brings the legend.
    void barDrivesTheViewer()
    {
        std::unique_ptr<Layout, void (*)(Layout *)> layout(RectangleLayout(100, 100), DeleteLayout);
        layout->libraries[0]->layers[0].name = "metal1";
        layout->libraries[0]->dbUnitInUserUnits = 0.5;
        auto *viewer = new LayoutViewer;
        LayoutViewerPanel panel(viewer);
        viewer->layout = layout.get();
        QVERIFY(panel.isAncestorOf(viewer));
        panel.resize(400, 300);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));

        panel.zoomInButton->click();
        QCOMPARE(viewer->View().zoom, 1.25);
        panel.zoomOutButton->click();
        panel.zoomOutButton->click();
        QCOMPARE(viewer->View().zoom, 0.8);
        panel.fitButton->click();
        QVERIFY(viewer->View().IsFitted());

        // What a click selects shows in the bar, which keeps its height.
        // (Without OpenGL the viewer never paints, so it has no fit to
        // select by.)
        QVERIFY(panel.selectionLabel->isHidden());
        const int barHeight = panel.fitButton->parentWidget()->height();
        const QPoint inside = viewer->rect().center();
        if (!viewer->PositionText(inside).isEmpty()) {
            QTest::mouseClick(viewer, Qt::LeftButton, Qt::NoModifier, inside);
            QTRY_VERIFY(!panel.selectionLabel->isHidden());
            QVERIFY(panel.selectionLabel->text().startsWith("BOUNDARY 1/0 in TOP: 5 points"));
            QCOMPARE(panel.fitButton->parentWidget()->height(), barHeight);
        }

        // Colours change the drawing, not the picture's size.
        const QSize pictureSize = viewer->size();
        QVERIFY(!viewer->View().layerColours);
        panel.coloursButton->click();
        QVERIFY(viewer->View().layerColours);
        QCOMPARE(viewer->size(), pictureSize);
        panel.coloursButton->click();
        QVERIFY(!viewer->View().layerColours);

        // Layers opens the column of layers, depth and cells beside it.
        QVERIFY(panel.sideColumn->isHidden());
        panel.layersButton->click();
        QVERIFY(!panel.sideColumn->isHidden());
        QCOMPARE(panel.layerPanel->list->count(), 1);
        QListWidgetItem *row = panel.layerPanel->list->item(0);
        QCOMPARE(row->text(), QString("1/0 metal1"));
        QCOMPARE(row->checkState(), Qt::Checked);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QListWidget *list = panel.layerPanel->list;
        const QRect rowRect = list->visualItemRect(row);
        // Hiding a pair by its check box draws with colours, without it.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(rowRect.left() + rowRect.height() / 2, rowRect.center().y()));
        QCOMPARE(row->checkState(), Qt::Unchecked);
        QCOMPARE(viewer->View().hiddenLayers, std::vector<uint32_t>{1u << 16});
        QVERIFY(viewer->View().layerColours);
        // The row's menu: "Show only this", answered as it shows.
        QTimer::singleShot(0, [] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu)
                return;
            for (QAction *action : menu->actions())
                if (action->text() == "Show only this")
                    menu->setActiveAction(action);
            QTest::keyClick(menu, Qt::Key_Return);
        });
        emit list->customContextMenuRequested(rowRect.center());
        QVERIFY(viewer->View().hiddenLayers.empty());
        QCOMPARE(row->checkState(), Qt::Checked);
        row->setCheckState(Qt::Unchecked);
        panel.layerPanel->showAllButton->click();
        QVERIFY(viewer->View().hiddenLayers.empty());
        QCOMPARE(row->checkState(), Qt::Checked);
        // The cursor over a row draws its pair solid, until it leaves.
        emit list->itemEntered(row);
        QCOMPARE(viewer->View().highlightLayer, qint64(1) << 16);
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(list->viewport(), &leave);
        QCOMPARE(viewer->View().highlightLayer, qint64(-1));
        // The depth box sets how deep placements are drawn.
        panel.depthBox->setValue(0);
        QCOMPARE(viewer->View().depth, 0);
        panel.depthBox->setValue(-1);
        QCOMPARE(viewer->View().depth, -1);
        QCOMPARE(panel.depthBox->text(), QString("all"));
        // The cell tree lists the library and its top cell; choosing the
        // cell draws it alone, choosing the library all top cells.
        QCOMPARE(panel.cellTree->topLevelItemCount(), 1);
        QTreeWidgetItem *library = panel.cellTree->topLevelItem(0);
        QCOMPARE(library->childCount(), 1);
        QCOMPARE(library->child(0)->text(0), QString("TOP"));
        QTest::mouseClick(panel.cellTree->viewport(), Qt::LeftButton, Qt::NoModifier,
                          panel.cellTree->visualItemRect(library->child(0)).center());
        QCOMPARE(viewer->View().topCell, layout->libraries[0]->elements[0]);
        QTest::mouseClick(panel.cellTree->viewport(), Qt::LeftButton, Qt::NoModifier,
                          panel.cellTree->visualItemRect(library).center());
        QCOMPARE(viewer->View().topCell, static_cast<const Element *>(nullptr));
        // A layout released goes from every list, the chosen cell with it;
        // another one at the same address (here the same one again) is
        // listed afresh.
        QTest::mouseClick(panel.cellTree->viewport(), Qt::LeftButton, Qt::NoModifier,
                          panel.cellTree->visualItemRect(library->child(0)).center());
        QVERIFY(viewer->View().topCell != nullptr);
        LayoutViewer::ReleasingLayout(layout.get());
        viewer->layout = nullptr;
        QCOMPARE(viewer->View().topCell, static_cast<const Element *>(nullptr));
        QCOMPARE(panel.cellTree->topLevelItemCount(), 0);
        QCOMPARE(panel.layerPanel->list->count(), 0);
        QCOMPARE(panel.cellBox->count(), 1);
        viewer->layout = layout.get();
        viewer->update();
        QVERIFY(viewer->PreparePicture() || viewer->WaitForPicture(10000));
        QCOMPARE(panel.cellTree->topLevelItemCount(), 1);
        QCOMPARE(panel.layerPanel->list->count(), 1);
        QCOMPARE(panel.cellBox->count(), 2);
        panel.layersButton->click();
        QVERIFY(panel.sideColumn->isHidden());
        panel.coloursButton->click();

        if (!viewer->context() || !viewer->context()->isValid())
            QSKIP("no OpenGL context for the viewer: no fit to read positions from");
        viewer->grabFramebuffer();
        const QPoint at(viewer->width() / 2, viewer->height() / 2);
        QTest::mouseMove(viewer, at);
        QTRY_COMPARE(panel.positionLabel->text(), viewer->PositionText(at));
        QVERIFY(panel.positionLabel->text().startsWith("x "));
    }

    void inTheMainWindow()
    {
        Logger logger;
        QPointer<MainWindow> window = new MainWindow(&logger);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        LayoutViewer *viewer = window->layoutViewer;
        QVERIFY(viewer);
        QVERIFY(window->layoutViewerDock->isAncestorOf(viewer));
        auto *panel = qobject_cast<LayoutViewerPanel *>(window->layoutViewerDock->widget());
        QVERIFY(panel);
        QVERIFY(window->layoutViewerDock->isHidden());
        QVERIFY(FlowItem::layoutReleaseObserver == &MainWindow::OnLayoutReleased);

        // An item releases its layout when it is deleted, and releases and
        // replaces it when it runs again; the viewer lets go first, and only
        // of the layout it shows.
        auto *shown = new OwningItem(&logger);
        auto *other = new OwningItem(&logger);
        QVERIFY(shown->ExecuteOrOpenResults());
        QVERIFY(other->ExecuteOrOpenResults());
        viewer->layout = shown->layout;
        window->layoutViewerDock->show();
        delete other;
        QCOMPARE(viewer->layout, shown->layout);

        shown->state = READY;
        QVERIFY(shown->ExecuteOrOpenResults()); // a fresh layout replaces the shown one
        QCOMPARE(viewer->layout, nullptr);

        viewer->layout = shown->layout;
        delete shown;
        QCOMPARE(viewer->layout, nullptr);
        viewer->grabFramebuffer(); // a paint now must not touch a released layout

        // Reset hides the dock and empties the viewer.
        Layout kept;
        viewer->layout = &kept;
        window->layoutViewerDock->show();
        window->resetAction->trigger();
        QVERIFY(window->layoutViewerDock->isHidden());
        QCOMPARE(viewer->layout, nullptr);

        delete window;
        // Released after the window: nothing is left to notify.
        auto *late = new OwningItem(&logger);
        QVERIFY(late->ExecuteOrOpenResults());
        delete late;
    }
};

QTEST_MAIN(LayoutViewerTest)
#include "tst_LayoutViewer.moc"
