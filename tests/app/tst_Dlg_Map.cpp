// The Map dialog: the table it builds from a layout, editing names in place,
// and what OK and Cancel leave in the layout.

#include "DialogTestSupport.h"

#include "Dlg_Map.h"
#include "Layout.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QTableWidget>
#include <QtTest>

#include <memory>

namespace {

// Marks a row the test must leave untouched. An empty string can't serve, because "" is itself a
// text to type: the row "cleared name is empty" uses it to wipe a name.
const QString kKeep = QStringLiteral("<keep>");

// Releases through DeleteLayout as soon as the pointer leaves scope. QVERIFY and QCOMPARE return
// from the test function on failure, so the release can't depend on reaching a last line.
struct LayoutDeleter {
    void operator()(Layout *layout) const { DeleteLayout(layout); }
};
using LayoutPtr = std::unique_ptr<Layout, LayoutDeleter>;

// One library with the given layers, named as given.
LayoutPtr LayoutWithLayers(const QVector<int> &numbers, const QList<QByteArray> &names)
{
    LayoutPtr layout(new Layout);
    auto *library = new Library;
    layout->libraries.push_back(library);
    // The numbers set how many layers are made. QList::value() returns an empty QByteArray past
    // the end, so a layer without a matching name gets an empty one instead of an out-of-range
    // access.
    for (int i = 0; i < numbers.size(); ++i)
        library->layers.push_back(Layer{static_cast<int16_t>(numbers[i]), names.value(i).toStdString(), {}});
    return layout;
}

// Reads the stored bytes of the first library only, without decoding, so bytes that are not UTF-8
// compare exactly. The layout must have a library: front() on an empty container is undefined.
QList<QByteArray> Names(const Layout &layout)
{
    QList<QByteArray> names;
    for (const Layer &layer : layout.libraries.front()->layers)
        names << QByteArray::fromStdString(layer.name);
    return names;
}

// Edits a cell as a user does: F2 on the current cell, new text, Return.
// False when no editor opened.
bool EditCell(QTableWidget *table, int row, int column, const QString &text)
{
    // The key press goes to the table, not to a cell, so the wanted cell has to be the current one
    // before F2 is sent.
    table->setCurrentCell(row, column);
    QTest::keyClick(table, Qt::Key_F2);
    // The open editor is found through the cell's model index. A cell that refuses editing has no
    // line edit there, which is how the caller learns that a column is read-only.
    auto *editor = qobject_cast<QLineEdit *>(table->indexWidget(table->model()->index(row, column)));
    if (!editor)
        return false;
    // setText() replaces the whole old text, so an empty argument clears the cell. Return then
    // commits the editor's text to the table.
    editor->setText(text);
    QTest::keyClick(editor, Qt::Key_Return);
    return true;
}

} // namespace

class DlgMapTest : public QObject {
    Q_OBJECT

private slots:
    void table()
    {
        // The numbers are out of order and one is negative, so the rows must follow the library's
        // order, not a sorted one. The third name takes six bytes but five characters, since
        // \xc3\xa9 is one letter in UTF-8.
        LayoutPtr layout = LayoutWithLayers({5, -3, 62}, {"metal", "", "M\xc3\xa9tal"});
        Dlg_Map dialog(layout.get());
        QCOMPARE(dialog.parent(), nullptr);
        QCOMPARE(dialog.layout, layout.get());
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Map Layers"));
        QCOMPARE(dialog.size(), QSize(300, 400));
        // Dlg_Map has a member called layout that hides QDialog's function of that name, hence the
        // qualified call to reach the widget layout.
        QCOMPARE(DescribeLayout(dialog.QDialog::layout()), QStringLiteral("QTableWidget, QDialogButtonBox"));

        QTableWidget *table = dialog.layersTable;
        QCOMPARE(table->size(), QSize(280, 400));
        QCOMPARE(table->columnCount(), 2);
        QCOMPARE(table->columnWidth(0), 50);
        QCOMPARE(table->columnWidth(1), 200);
        QVERIFY(table->verticalHeader()->isHidden());
        const QStringList headers{"Layer", "Name"};
        for (int column = 0; column < 2; ++column) {
            QTableWidgetItem *header = table->horizontalHeaderItem(column);
            QCOMPARE(header->text(), headers[column]);
            QCOMPARE(header->toolTip(), headers[column]);
            QCOMPARE(header->textAlignment(), int(Qt::AlignCenter));
        }

        // Taken from a fresh item, so the checks below state only the difference from Qt's
        // defaults: column 0 loses the editable flag and nothing else, column 1 loses nothing.
        const Qt::ItemFlags defaults = QTableWidgetItem().flags();
        const QStringList numbers{"5", "-3", "62"};
        const QStringList names{"metal", "", QString::fromUtf8("M\xc3\xa9tal")};
        QCOMPARE(table->rowCount(), 3);
        for (int row = 0; row < 3; ++row) {
            QCOMPARE(table->item(row, 0)->text(), numbers[row]);
            QCOMPARE(table->item(row, 0)->textAlignment(), int(Qt::AlignCenter));
            QCOMPARE(table->item(row, 0)->flags(), defaults & ~Qt::ItemIsEditable);
            QCOMPARE(table->item(row, 1)->text(), names[row]);
            QCOMPARE(table->item(row, 1)->flags(), defaults);
        }
    }

    void okWritesNamesCancelWritesNothing_data()
    {
        QTest::addColumn<QList<QByteArray>>("before");
        QTest::addColumn<QStringList>("typed"); // per row; kKeep leaves the row alone
        QTest::addColumn<bool>("pressOk");
        QTest::addColumn<QList<QByteArray>>("after");

        const QList<QByteArray> before{"", "poly", "via"};
        // Names are typed as text and stored as UTF-8 bytes: the third one is a single character
        // on screen and three bytes in the layer.
        QTest::newRow("names as UTF-8")
            << before << QStringList{QString::fromUtf8("M\xc3\xa9tal 1"), kKeep, QString::fromUtf8("\xe9\x80\x9a")}
            << true << QList<QByteArray>{"M\xc3\xa9tal 1", "poly", "\xe9\x80\x9a"};
        QTest::newRow("cleared name is empty")
            << before << QStringList{kKeep, "", kKeep} << true << QList<QByteArray>{"", "", "via"};
        QTest::newRow("duplicates allowed")
            << before << QStringList{"M1", "M1", kKeep} << true << QList<QByteArray>{"M1", "M1", "via"};
        QTest::newRow("cancel after editing")
            << before << QStringList{"M1", "", "x"} << false << before;
        // A name that is not UTF-8 is shown with replacement characters;
        // OK must not write those back over the stored bytes.
        QTest::newRow("unedited name that is not UTF-8 kept")
            << QList<QByteArray>{"\xff\xfe", "poly", "via"} << QStringList{kKeep, "p", kKeep} << true
            << QList<QByteArray>{"\xff\xfe", "p", "via"};
    }

    void okWritesNamesCancelWritesNothing()
    {
        QFETCH(QList<QByteArray>, before);
        QFETCH(QStringList, typed);
        QFETCH(bool, pressOk);
        QFETCH(QList<QByteArray>, after);

        LayoutPtr layout = LayoutWithLayers({1, 2, 3}, before);
        Dlg_Map dialog(layout.get());
        bool edited = true;
        bool numberEditable = false;
        QList<QByteArray> whileOpen;
        // The callback only records what it sees and the checks follow after the run, because a
        // failing QVERIFY inside a lambda would return from the lambda and let the test go on.
        const DialogRun run = RunDialog(dialog, pressOk, [&](QDialog &) {
            // EditCell stands left of && so that it runs for each typed row even after an earlier
            // one failed. A single failure keeps edited false to the end.
            for (int row = 0; row < typed.size(); ++row)
                if (typed[row] != kKeep)
                    edited = EditCell(dialog.layersTable, row, 1, typed[row]) && edited;
            // An attempt on the number column that has to fail: no editor may open, so "99" is
            // never typed and both the cell and the layer keep their 1.
            numberEditable = EditCell(dialog.layersTable, 0, 0, "99");
            // Taken after the edits but before the dialog is answered, so it shows whether typing
            // alone already reaches the layout.
            whileOpen = Names(*layout);
        });
        QVERIFY(edited);
        QVERIFY(!numberEditable);
        QCOMPARE(dialog.layersTable->item(0, 0)->text(), QStringLiteral("1"));
        QCOMPARE(whileOpen, before); // nothing is written before OK
        QCOMPARE(run.result, pressOk ? int(QDialog::Accepted) : int(QDialog::Rejected));
        QVERIFY(!run.stayedOpen);
        QCOMPARE(Names(*layout), after);
        QCOMPARE(layout->libraries.front()->layers[0].number, int16_t(1));
    }

    void nothingToMap_data()
    {
        QTest::addColumn<bool>("withLibrary");
        QTest::newRow("library without layers") << true;
        QTest::newRow("no library") << false;
    }

    void nothingToMap()
    {
        QFETCH(bool, withLibrary);
        // With empty lists the loop in LayoutWithLayers adds no layer but the library is still
        // there. The other branch has no library at all, so a dialog that takes the first one
        // unasked would fail here.
        LayoutPtr layout = withLibrary ? LayoutWithLayers({}, {}) : LayoutPtr(new Layout);
        Dlg_Map dialog(layout.get());
        QCOMPARE(dialog.layersTable->rowCount(), 0);
        const DialogRun run = RunDialog(dialog);
        QCOMPARE(run.result, int(QDialog::Accepted));
    }
};

QTEST_MAIN(DlgMapTest)
#include "tst_Dlg_Map.moc"
