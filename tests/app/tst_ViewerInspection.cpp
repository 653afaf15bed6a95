// The viewer as an engineer inspects a real file with it: layer colours on,
// a layer hidden in the layer panel, a shape selected by a click, a cell
// chosen in the tree. With QUENLO_SCREENSHOTS=DIR the dock's picture is
// saved there for a look. Skips without the shared test data.
#include "AppTestSupport.h"

#include "CellTree.h"
#include "LayerPanel.h"
#include "Layout.h"
#include "LayoutLoader.h"
#include "LayoutPainter.h"
#include "LayoutViewer.h"
#include "LayoutViewerPanel.h"
#include "Logger.h"

#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QOpenGLContext>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

class ViewerInspectionTest : public QObject {
    Q_OBJECT

    Logger loaderLogger;

private slots:
    void initTestCase()
    {
        CreateLayoutLoader(&loaderLogger, QStringLiteral(QUENLO_LAYOUT_LIBRARY_DIR));
        QVERIFY(layoutLoader && layoutLoader->library.isLoaded());
    }
    void cleanupTestCase() { DestroyLayoutLoader(); }

    void inspectsARealFile_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("ringo") << QStringLiteral("klayout-samples-ringo.gds");
        QTest::newRow("net_proc_au3") << QStringLiteral("klayout-algo-net_proc_au3.gds");
    }

    void inspectsARealFile()
    {
        QFETCH(QString, file);
        const QString path = QStringLiteral(QUENLO_TESTDATA_GDS_DIR "/") + file;
        if (!QFileInfo::exists(path))
            QSKIP("no shared test data");
        std::unique_ptr<Layout, void (*)(Layout *)> layout(new Layout, DeleteLayout);
        layoutLoader->CreateLayoutFromFile(path, layout.get());
        QVERIFY(!layout->libraries.empty());

        auto *viewer = new LayoutViewer;
        LayoutViewerPanel panel(viewer);
        viewer->layout = layout.get();
        panel.resize(1000, 640);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        const bool painting = viewer->context() && viewer->context()->isValid();

        panel.coloursButton->click();
        panel.layersButton->click();
        // The column beside the picture takes its width.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
        const std::vector<uint32_t> pairs = LayerPairsOf(*layout->libraries[0]);
        QCOMPARE(panel.layerPanel->list->count(), int(pairs.size()));
        QVERIFY(pairs.size() > 2);
        // The widest-spread layer is hidden: the one of the first row.
        QListWidgetItem *hidden = panel.layerPanel->list->item(0);
        hidden->setCheckState(Qt::Unchecked);
        QCOMPARE(viewer->View().hiddenLayers, std::vector<uint32_t>{pairs[0]});
        if (!painting)
            QSKIP("no OpenGL context for the viewer: nothing painted to look at");
        viewer->grabFramebuffer();
        QVERIFY(viewer->WaitForPicture(60000));
        const QImage picture = viewer->Picture().convertToFormat(QImage::Format_RGB32);
        // Nothing of the hidden pair's colour is left, and the others show.
        int hiddenColour = 0, shownColour = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                hiddenColour += picture.pixel(x, y) == LayerColour(0).rgb();
                shownColour += picture.pixel(x, y) == LayerColour(1).rgb();
            }
        if (pairs.size() <= 36) // beyond, colours repeat
            QCOMPARE(hiddenColour, 0);
        QVERIFY(shownColour > 0);

        // A click selects the topmost shown shape under it: the first
        // point of a grid over the picture that finds one.
        bool selected = false;
        for (int y = 1; y < 8 && !selected; ++y)
            for (int x = 1; x < 8 && !selected; ++x) {
                QTest::mouseClick(viewer, Qt::LeftButton, Qt::NoModifier,
                                  QPoint(viewer->width() * x / 8, viewer->height() * y / 8));
                selected = !viewer->SelectionText().isEmpty();
            }
        QVERIFY(selected);
        QVERIFY(!panel.selectionLabel->isHidden());
        QVERIFY(!viewer->SelectionText().startsWith(QStringLiteral("SHAPE")));
        // Never a shape of the hidden pair.
        const QString hiddenName = QStringLiteral(" %1/%2 in ").arg(int16_t(pairs[0] >> 16)).arg(int16_t(pairs[0] & 0xffff));
        QVERIFY2(!viewer->SelectionText().contains(hiddenName), qPrintable(viewer->SelectionText()));

        const QString folder = qEnvironmentVariable("QUENLO_SCREENSHOTS");
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            viewer->grabFramebuffer(); // paints the selection over the picture
            QVERIFY(panel.grab().save(folder + QLatin1Char('/') + QFileInfo(file).completeBaseName() + ".png"));
            qInfo("%s: hidden %s; selected %s", qPrintable(file), qPrintable(hidden->text()),
                  qPrintable(viewer->SelectionText()));

        }

        // A placed cell chosen in the tree is drawn alone.
        QTreeWidgetItem *library = panel.cellTree->topLevelItem(0);
        QVERIFY(library && library->childCount() > 0);
        QTreeWidgetItem *top = library->child(0);
        top->setExpanded(true);
        if (top->childCount() > 0) {
            emit panel.cellTree->itemClicked(top->child(0), 0);
            QVERIFY(viewer->View().topCell != nullptr);
            viewer->grabFramebuffer();
            QVERIFY(viewer->WaitForPicture(60000));
            QVERIFY(viewer->Picture() != picture);
            if (!folder.isEmpty())
                QVERIFY(panel.grab().save(folder + QLatin1Char('/') + QFileInfo(file).completeBaseName() + "-cell.png"));
        }
        viewer->layout = nullptr;
    }
};

QTEST_MAIN(ViewerInspectionTest)
#include "tst_ViewerInspection.moc"
