// The Extract dialog in both forms: what it shows from the settings and
// what OK and Cancel leave in them.

#include "DialogTestSupport.h"

#include "Dlg_Extract.h"
#include "ExtractSettings.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QtTest>

namespace {

// Opens Dlg_Extract on settings built by hand and compares the same object after the dialog
// closes, so the ExtractSettings carry both the input and the result. ListSettings fills the layer
// list, Checked reads its ticks back, and RunDialog applies a test's edits before pressing OK or
// Cancel. The list form is driven by a table whose rows cover accepted, refused and cancelled
// runs, while the mask form has one test of its own.
ExtractSettings ListSettings(const QStringList &labels, const QVector<bool> &checked)
{
    ExtractSettings settings;
    // value(i) gives false past the end of the vector, so a short or empty `checked` leaves the
    // remaining layers unticked; maskForm relies on this with {}.
    for (int i = 0; i < labels.size(); ++i)
        settings.layerList.append(LayerListEntry{labels[i], checked.value(i)});
    return settings;
}

QVector<bool> Checked(const ExtractSettings &settings)
{
    QVector<bool> checked;
    for (const LayerListEntry &entry : settings.layerList)
        checked << entry.checked;
    return checked;
}

} // namespace

class DlgExtractTest : public QObject {
    Q_OBJECT

private slots:
    void listForm()
    {
        ExtractSettings settings = ListSettings({"1", "-5", "30"}, {false, true, false});
        Dlg_Extract dialog(&settings);
        QCOMPARE(dialog.parent(), nullptr);
        QCOMPARE(dialog.settings, &settings);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Import Layout"));
        QCOMPARE(dialog.size(), QSize(300, 400));
        QCOMPARE(dialog.layersMaskEdit, nullptr);
        QVERIFY(dialog.layersList);
        QCOMPARE(DescribeLayout(dialog.layout()), QStringLiteral("QLabel \"Layers info:\", QListWidget, QCheckBox \"Use this choice for the next runs\", "
                            "QDialogButtonBox"));

        QCOMPARE(dialog.layersList->count(), 3);
        const QStringList texts{"1", "-5", "30"};
        const QVector<Qt::CheckState> states{Qt::Unchecked, Qt::Checked, Qt::Unchecked};
        for (int row = 0; row < 3; ++row) {
            QListWidgetItem *item = dialog.layersList->item(row);
            QCOMPARE(item->text(), texts[row]);
            // setCheckState() works from code even without this flag, but a user could not click
            // the box, so the flag needs its own check.
            QVERIFY(item->flags() & Qt::ItemIsUserCheckable);
            QCOMPARE(item->checkState(), states[row]);
        }
    }

    void maskForm()
    {
        ExtractSettings settings = ListSettings({"1", "2"}, {});
        // The layer list is filled here as in listForm, so the mask text is what has to bring up
        // the mask form.
        settings.layersMask = "1-2";
        Dlg_Extract dialog(&settings);
        QCOMPARE(dialog.layersList, nullptr);
        QVERIFY(dialog.layersMaskEdit);
        QCOMPARE(DescribeLayout(dialog.layout()),
                 QStringLiteral("QLabel \"Layers mask:\", QLineEdit \"1-2\", QDialogButtonBox"));

        const DialogRun run = RunDialog(dialog, true, [&](QDialog &) {
            // Selecting the old text first makes the typed key replace it: "1-2" becomes "7", not
            // "1-27".
            dialog.layersMaskEdit->selectAll();
            QTest::keyClicks(dialog.layersMaskEdit, "7");
        });
        QCOMPARE(run.result, int(QDialog::Accepted));
        QCOMPARE(settings.layersMask, QStringLiteral("7"));
        QVERIFY(settings.selectedLayers.isEmpty());
    }

    void okAndCancelInListForm_data()
    {
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QVector<bool>>("shownChecked");
        QTest::addColumn<QVector<int>>("toggled"); // rows the user clicks
        QTest::addColumn<bool>("pressOk");
        QTest::addColumn<bool>("accepted");
        // These are layer numbers, not rows: toggling row 1 of "1", "2", "3" selects layer 2.
        QTest::addColumn<QVector<int>>("selected");
        QTest::addColumn<QVector<bool>>("checked");

        const QStringList three{"1", "2", "3"};
        const QVector<bool> none{false, false, false};
        QTest::newRow("one layer ticked")
            << three << none << QVector<int>{1} << true << true << QVector<int>{2} << QVector<bool>{false, true, false};
        // Row 2 is ticked before row 0, yet the result is {1, 3}.
        QTest::newRow("list order, not click order")
            << three << none << QVector<int>{2, 0} << true << true << QVector<int>{1, 3}
            << QVector<bool>{true, false, true};
        QTest::newRow("negative numbers read back negative")
            << QStringList{"-5", "0", "-32768"} << none << QVector<int>{0, 2} << true << true
            << QVector<int>{-5, -32768} << QVector<bool>{true, false, true};
        QTest::newRow("shown ticks can be taken back")
            << QStringList{"4", "8"} << QVector<bool>{true, false} << QVector<int>{0, 1} << true << true
            << QVector<int>{8} << QVector<bool>{false, true};
        // The selection starts as {42} and must end empty, so a refused OK still overwrites it.
        QTest::newRow("nothing ticked stays open")
            << three << none << QVector<int>{} << true << false << QVector<int>{} << none;
        // A refused OK also writes the ticks back: the entry goes in as true and comes out as
        // false.
        QTest::newRow("every tick taken back stays open")
            << QStringList{"4"} << QVector<bool>{true} << QVector<int>{0} << true << false << QVector<int>{}
            << QVector<bool>{false};
        QTest::newRow("empty list stays open")
            << QStringList{} << QVector<bool>{} << QVector<int>{} << true << false << QVector<int>{} << QVector<bool>{};
        // Row 0 is ticked in the dialog, but neither that tick nor a new selection reaches the
        // settings, so 42 survives.
        QTest::newRow("cancel keeps the settings")
            << three << none << QVector<int>{0} << false << false << QVector<int>{42} << none;
    }

    void okAndCancelInListForm()
    {
        QFETCH(QStringList, labels);
        QFETCH(QVector<bool>, shownChecked);
        QFETCH(QVector<int>, toggled);
        QFETCH(bool, pressOk);
        QFETCH(bool, accepted);
        QFETCH(QVector<int>, selected);
        QFETCH(QVector<bool>, checked);

        ExtractSettings settings = ListSettings(labels, shownChecked);
        settings.selectedLayers = {42}; // left by an earlier run
        Dlg_Extract dialog(&settings);
        const DialogRun run = RunDialog(dialog, pressOk, [&](QDialog &) {
            for (int row : toggled) {
                QListWidgetItem *item = dialog.layersList->item(row);
                item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
            }
        });
        QCOMPARE(run.result, accepted ? int(QDialog::Accepted) : int(QDialog::Rejected));
        // A refused OK and a Cancel both end as Rejected; only stayedOpen tells them apart.
        QCOMPARE(run.stayedOpen, pressOk && !accepted);
        QCOMPARE(settings.selectedLayers, selected);
        QCOMPARE(Checked(settings), checked);
    }
};

// The class has Q_OBJECT in a .cpp file, so the moc output must be included after it.
QTEST_MAIN(DlgExtractTest)
#include "tst_Dlg_Extract.moc"
