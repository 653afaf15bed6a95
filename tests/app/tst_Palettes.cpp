#include "AppTestSupport.h"

#include "CategoryButton.h"
#include "CustomListItem.h"
#include "FlowItemDragRecord.h"
#include "FlowItemsListWidget.h"
#include "ItemsListWidget.h"
#include "UserFlowItemsListWidget.h"
#include "UserModule.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QGraphicsView>
#include <QMimeData>
#include <QPainter>
#include <QTreeWidget>
#include <QtTest>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// The tile list of a palette category: the item widget of the category's
// only child.
QListWidget *CategoryList(QTreeWidget *palette, int category)
{
    QTreeWidgetItem *item = palette->topLevelItem(category);
    if (!item || item->childCount() != 1)
        return nullptr;
    return qobject_cast<QListWidget *>(palette->itemWidget(item->child(0), 0));
}

CustomListItem *Holder(QListWidget *list, int row)
{
    return dynamic_cast<CustomListItem *>(list->itemWidget(list->item(row)));
}

// The drawn text's ink: every pixel that differs from the tile colour.
QRect InkBounds(const QImage &tile, QRgb background)
{
    QRect bounds;
    for (int y = 0; y < tile.height(); ++y)
        for (int x = 0; x < tile.width(); ++x)
            if (tile.pixel(x, y) != background)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

// The brightest ink, by its weakest channel: white text reaches 255 in all.
int WhiteOfInk(const QImage &tile)
{
    int best = 0;
    for (int y = 0; y < tile.height(); ++y)
        for (int x = 0; x < tile.width(); ++x) {
            const QColor c = tile.pixelColor(x, y);
            best = qMax(best, qMin(c.red(), qMin(c.green(), c.blue())));
        }
    return best;
}

// The fonts the tiles are painted with: a painter's default on a pixmap.
QFontMetrics TileFontMetrics()
{
    QPixmap pixmap(100, 25);
    QPainter painter(&pixmap);
    return painter.fontMetrics();
}

// A canvas that takes drags of flow item records and keeps the last one.
class DropTarget : public QGraphicsView {
public:
    QByteArray payload;
    QStringList formats;
    Qt::DropActions offered;
    int moves = 0; // drag moves answered
    int drops = 0;

protected:
    void dragEnterEvent(QDragEnterEvent *event) override
    {
        if (event->mimeData()->hasFormat(FlowItemMimeType))
            event->acceptProposedAction();
    }
    void dragMoveEvent(QDragMoveEvent *event) override
    {
        if (event->mimeData()->hasFormat(FlowItemMimeType))
            event->acceptProposedAction();
        ++moves;
    }
    void dropEvent(QDropEvent *event) override
    {
        payload = event->mimeData()->data(FlowItemMimeType);
        formats = event->mimeData()->formats();
        offered = event->possibleActions();
        ++drops;
        event->acceptProposedAction();
    }
};

} // namespace

class PalettesTest : public QObject {
    Q_OBJECT

    // Module records as the loader would leave them; only captions matter here.
    static std::unique_ptr<UserModuleList, void (*)(UserModuleList *)> Modules(const QStringList &captions)
    {
        auto *list = new UserModuleList;
        for (const QString &caption : captions) {
            auto *module = new UserModule;
            module->caption = caption;
            list->append(module);
        }
        return {list, [](UserModuleList *l) { qDeleteAll(*l); delete l; }};
    }

    // What every palette shares: the tree, one category per top-level item
    // with its button, and a tile list below it in a disabled row.
    static void CheckPaletteFrame(QTreeWidget *palette, const QStringList &titles)
    {
        QVERIFY(palette->isHeaderHidden());
        QVERIFY(!palette->rootIsDecorated());
        QCOMPARE(palette->indentation(), 0);
        QCOMPARE(palette->topLevelItemCount(), titles.size());
        for (int i = 0; i < titles.size(); ++i) {
            QTreeWidgetItem *category = palette->topLevelItem(i);
            auto *button = qobject_cast<CategoryButton *>(palette->itemWidget(category, 0));
            QVERIFY(button);
            QCOMPARE(button->text(), titles[i]);
            QCOMPARE(button->treeItem, category);
            QVERIFY(category->isExpanded());
            QCOMPARE(category->childCount(), 1);
            QVERIFY(category->child(0)->isDisabled());

            QListWidget *list = CategoryList(palette, i);
            QVERIFY(list);
            QCOMPARE(list->frameShape(), QFrame::NoFrame);
            QCOMPARE(list->viewMode(), QListView::IconMode);
            QCOMPARE(list->iconSize(), QSize(100, 25));
            QCOMPARE(list->resizeMode(), QListView::Adjust);
            QCOMPARE(list->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
            QVERIFY(!list->acceptDrops());
        }
    }

    // One tile: its entry, its holder's record and image, and the drag built
    // from it.
    static void CheckTile(QListWidget *list, int row, const QColor &colour, int itemType, int itemId)
    {
        QListWidgetItem *entry = list->item(row);
        QCOMPARE(entry->flags(), Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsEnabled);
        CustomListItem *holder = Holder(list, row);
        QVERIFY(holder);
        QCOMPARE(holder->itemType, itemType);
        QCOMPARE(holder->itemId, itemId);

        // Each tile keeps its own image although one pixmap is painted for all.
        const QImage image = holder->pixmap.toImage();
        QCOMPARE(image.size(), QSize(100, 25));
        QCOMPARE(image.pixelColor(0, 0), colour);
        QCOMPARE(image.pixelColor(99, 24), colour);
        QCOMPARE(entry->icon().pixmap(100, 25).toImage().convertToFormat(image.format()), image);

        // Big-endian: type, then id, four bytes each.
        const QByteArray expected = QByteArray::fromHex(QByteArray::number(itemType, 16).rightJustified(8, '0')
                                                        + QByteArray::number(itemId, 16).rightJustified(8, '0'));
        std::unique_ptr<QMimeData> mimeData(holder->CreateMimeData());
        QCOMPARE(mimeData->formats(), QStringList(QStringLiteral("application/x-dndflowitemdata")));
        QCOMPARE(mimeData->data(QStringLiteral("application/x-dndflowitemdata")), expected);

        QDrag *drag = holder->CreateDrag(list);
        QCOMPARE(drag->parent(), list);
        QCOMPARE(drag->pixmap().toImage(), image);
        QCOMPARE(drag->hotSpot(), QPoint(50, 12));
        QCOMPARE(drag->mimeData()->data(FlowItemMimeType), expected);
        delete drag;
    }

    static void CheckAllExpandedBut(QTreeWidget *palette, int collapsed)
    {
        for (int i = 0; i < palette->topLevelItemCount(); ++i)
            QCOMPARE(palette->topLevelItem(i)->isExpanded(), i != collapsed);
    }

    // Drags the tile at `row` of `list` onto `target` the way a user would,
    // with the mouse, and returns when the drag is over. A drag that does not
    // end is cancelled, and a process that still hangs is ended, so that no
    // run can block.
    static void DragTile(QListWidget *list, int row, DropTarget *target)
    {
        const QPoint start = list->visualItemRect(list->item(row)).center();
        QTest::mousePress(list->viewport(), Qt::LeftButton, Qt::NoModifier, start);

        // Each step of the drag waits until the window system has carried
        // the one before to the other side: the drag is under way, the
        // target has answered the pointer over it, the pointer has moved on
        // and the target has seen that too (the source sends a position
        // only once it has the answer to the last), and only then is the
        // button let go.
        const QPoint over = target->viewport()->rect().center();
        int step = 0;
        int movesBefore = 0;
        QTimer steps;
        steps.setInterval(10);
        connect(&steps, &QTimer::timeout, [&] {
            if (step == 0 && list->findChild<QDrag *>()) {
                QTest::mouseMove(target->viewport(), over - QPoint(10, 10));
                step = 1;
            } else if (step == 1 && target->moves > 0) {
                movesBefore = target->moves;
                QTest::mouseMove(target->viewport(), over);
                step = 2;
            } else if (step == 2 && target->moves > movesBefore) {
                QTest::mouseRelease(target->viewport(), Qt::LeftButton, Qt::NoModifier, over);
                step = 3;
            }
        });
        steps.start();

        QTimer cancel;
        cancel.setSingleShot(true);
        connect(&cancel, &QTimer::timeout, [] {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(qApp, &escape);
        });
        cancel.start(10000);
        QTimer abort;
        abort.setSingleShot(true);
        connect(&abort, &QTimer::timeout, [] {
            std::fputs("tst_Palettes: a drag did not end; giving up\n", stderr);
            std::_Exit(3);
        });
        abort.start(20000);

        // Two moves with the button held: the first arms the drag, the second,
        // past the drag distance, starts it.
        for (const QPoint &step : {start + QPoint(2, 0), start + QPoint(30, 0)}) {
            QMouseEvent move(QEvent::MouseMove, step, list->viewport()->mapToGlobal(step), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(list->viewport(), &move);
        }
        QVERIFY2(cancel.isActive(), "the drag had to be cancelled");
    }

private slots:
    void initTestCase() { QVERIFY(RegisterTestResources()); }

    void standardPalette_data()
    {
        QTest::addColumn<int>("category");
        QTest::addColumn<int>("listHeight");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<QList<int>>("itemTypes");

        QTest::newRow("Layout Import/Export") << 0 << 66 << QColor(255, 0, 0) << QList<int>{2, 3, 4};
        QTest::newRow("Layer operations") << 1 << 66 << QColor(246, 168, 0) << QList<int>{5, 6, 9, 10};
        QTest::newRow("Layout operations") << 2 << 66 << QColor(139, 55, 78) << QList<int>{7, 8, 11};
    }

    void standardPalette()
    {
        QFETCH(int, category);
        QFETCH(int, listHeight);
        QFETCH(QColor, colour);
        QFETCH(QList<int>, itemTypes);

        FlowItemsListWidget palette(nullptr);
        CheckPaletteFrame(&palette, {"Layout Import/Export", "Layer operations", "Layout operations"});
        if (QTest::currentTestFailed())
            return;

        auto *list = qobject_cast<QListWidget *>(CategoryList(&palette, category));
        QVERIFY(dynamic_cast<ItemsListWidget *>(list));
        QCOMPARE(list->minimumHeight(), listHeight);
        QCOMPARE(list->maximumHeight(), listHeight);
        QCOMPARE(list->count(), itemTypes.size());
        for (int row = 0; row < itemTypes.size(); ++row) {
            CheckTile(list, row, colour, itemTypes[row], 0);
            if (QTest::currentTestFailed())
                return;
        }
    }

    void userPalette_data()
    {
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<bool>("noList");

        QTest::newRow("no modules") << QStringList() << false;
        QTest::newRow("no module list") << QStringList() << true;
        QTest::newRow("three modules") << QStringList{"DUMP", "A", "LONG CAPTION OF A MODULE"} << false;
        // Past the eleven ids the flow view accepts, tiles go on counting.
        QStringList twelve;
        for (int i = 1; i <= 12; ++i)
            twelve << QStringLiteral("M%1").arg(i);
        QTest::newRow("twelve modules") << twelve << false;
    }

    void userPalette()
    {
        QFETCH(QStringList, captions);
        QFETCH(bool, noList);

        auto modules = Modules(captions);
        UserFlowItemsListWidget palette(nullptr, noList ? nullptr : modules.get());
        CheckPaletteFrame(&palette, {"User Items"});
        if (QTest::currentTestFailed())
            return;

        QListWidget *list = CategoryList(&palette, 0);
        QVERIFY(dynamic_cast<ItemsListWidget *>(list));
        QCOMPARE(list->maximumHeight(), QWIDGETSIZE_MAX);
        QCOMPARE(list->count(), captions.size());
        for (int row = 0; row < captions.size(); ++row) {
            CheckTile(list, row, QColor(38, 38, 38), 1, 4131 + row);
            if (QTest::currentTestFailed())
                return;
        }
        // The captions are read while the palette is built, not later.
        if (!captions.isEmpty()) {
            const QImage before = Holder(list, 0)->pixmap.toImage();
            modules->at(0)->caption = QStringLiteral("CHANGED");
            modules->append(new UserModule);
            QCOMPARE(list->count(), captions.size());
            QCOMPARE(Holder(list, 0)->pixmap.toImage(), before);
        }
    }

    // Where the text lands on a tile: white, centred on x = 50, on the
    // baseline h / 2 + 10, and cut on both sides when it is too wide.
    void tileText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("user");
        QTest::addColumn<int>("row");

        QTest::newRow("IMPORT, red") << "IMPORT" << false << 0;
        QTest::newRow("HEAL, dark red") << "HEAL" << false << 7;
        QTest::newRow("one letter") << "A" << true << 0;
        QTest::newRow("short caption") << "DUMP" << true << 1;
        QTest::newRow("too wide") << "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW" << true << 2;
    }

    void tileText()
    {
        QFETCH(QString, text);
        QFETCH(bool, user);
        QFETCH(int, row);

        FlowItemsListWidget standard(nullptr);
        auto modules = Modules({"A", "DUMP", "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW"});
        UserFlowItemsListWidget userPalette(nullptr, modules.get());

        CustomListItem *holder = nullptr;
        if (user) {
            holder = Holder(CategoryList(&userPalette, 0), row);
        } else {
            // The standard tiles in table order across the categories.
            for (int category = 0, seen = 0; category < 3 && !holder; ++category) {
                QListWidget *list = CategoryList(&standard, category);
                if (row - seen < list->count())
                    holder = Holder(list, row - seen);
                seen += list->count();
            }
        }
        QVERIFY(holder);
        const QImage tile = holder->pixmap.toImage();
        const QRgb background = tile.pixel(0, 0);
        const QRect ink = InkBounds(tile, background);
        QVERIFY2(!ink.isEmpty(), "no text drawn");
        QVERIFY2(WhiteOfInk(tile) >= 200, "the text is not white");

        const QFontMetrics metrics = TileFontMetrics();
        const int advance = metrics.horizontalAdvance(text);
        const int baseline = metrics.height() / 2 + 10;
        // Capitals only: they stand on the baseline, so the last inked row is
        // the one above it, and they stay within the ascent.
        QCOMPARE(ink.bottom(), baseline - 1);
        QVERIFY(ink.top() >= baseline - metrics.ascent() - 1);

        if (advance > 100) {
            QCOMPARE(ink.left(), 0);
            QCOMPARE(ink.right(), 99);
            return;
        }
        const int x = 50 - advance / 2;
        QVERIFY2(ink.left() >= x - 1 && ink.right() <= x + advance + 1,
                 qPrintable(QStringLiteral("ink %1..%2, text box %3..%4")
                                .arg(ink.left()).arg(ink.right()).arg(x).arg(x + advance)));
        // Centred: the margins differ by no more than the glyphs' bearings.
        QVERIFY2(qAbs(ink.left() - (99 - ink.right())) <= 3,
                 qPrintable(QStringLiteral("margins %1 and %2").arg(ink.left()).arg(99 - ink.right())));
    }

    // A category folds on the press of its header, not on release, and the
    // others stay as they are.
    void categoryButtonsToggleOnPress()
    {
        FlowItemsListWidget palette(nullptr);
        palette.resize(270, 400);
        palette.show();
        QVERIFY(QTest::qWaitForWindowExposed(&palette));

        for (int i = 0; i < palette.topLevelItemCount(); ++i) {
            auto *button = qobject_cast<CategoryButton *>(palette.itemWidget(palette.topLevelItem(i), 0));
            QTest::mousePress(button, Qt::LeftButton);
            CheckAllExpandedBut(&palette, i);
            QTest::mouseRelease(button, Qt::LeftButton);
            CheckAllExpandedBut(&palette, i);
            QTest::mouseClick(button, Qt::LeftButton);
            CheckAllExpandedBut(&palette, -1);
            if (QTest::currentTestFailed())
                return;
        }
    }

    // A real drag with the mouse from each list kind onto a canvas; it needs
    // a window system that runs drags (offscreen gives up at once).
    void dragOntoCanvas_data()
    {
        QTest::addColumn<bool>("user");
        QTest::addColumn<int>("category");
        QTest::addColumn<int>("row");
        QTest::addColumn<QByteArray>("record");

        QTest::newRow("EXTRACT") << false << 1 << 1 << QByteArray::fromHex("0000000600000000");
        QTest::newRow("third module") << true << 0 << 2 << QByteArray::fromHex("0000000100001025");
    }

    void dragOntoCanvas()
    {
        QFETCH(bool, user);
        QFETCH(int, category);
        QFETCH(int, row);
        QFETCH(QByteArray, record);

        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("drags run only on the X11 platform");

        auto modules = Modules({"ONE", "TWO", "THREE"});
        std::unique_ptr<QTreeWidget> palette;
        if (user)
            palette.reset(new UserFlowItemsListWidget(nullptr, modules.get()));
        else
            palette.reset(new FlowItemsListWidget(nullptr));
        palette->setGeometry(0, 0, 270, 400);
        palette->show();
        DropTarget target;
        target.setGeometry(400, 0, 300, 300);
        target.show();
        QVERIFY(QTest::qWaitForWindowExposed(palette.get()));
        QVERIFY(QTest::qWaitForWindowExposed(&target));

        QListWidget *list = CategoryList(palette.get(), category);
        DragTile(list, row, &target);
        if (QTest::currentTestFailed())
            return;

        QCOMPARE(target.drops, 1);
        QCOMPARE(target.payload, record);
        QCOMPARE(target.formats, QStringList(FlowItemMimeType));
        QCOMPARE(target.offered, Qt::DropActions(Qt::CopyAction));
        // The window system lets go of the drag once the target has answered.
        QPointer<QDrag> drag = list->findChild<QDrag *>();
        QTRY_VERIFY2(drag.isNull(), "the finished drag was not released");
    }
};

QTEST_MAIN(PalettesTest)
#include "tst_Palettes.moc"
