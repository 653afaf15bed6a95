// The Import dialog: its parts, when OK is refused, the browse buttons, and
// the file type label an Import item derives from the chosen file.

#include "DialogTestSupport.h"

#include "Dlg_Import.h"
#include "LayoutFileType.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

#include <sys/stat.h>

// Checks Dlg_Import against real files in a temporary folder, which initTestCase fills and makes
// the current directory, so the relative names in the tables resolve there. The tests cover the
// dialog's layout, the file checks behind OK and the two browse buttons, each on a dialog of its
// own. The last test needs no dialog and maps paths to type labels. cleanupTestCase restores the
// directory that was current before.
class DlgImportTest : public QObject {
    Q_OBJECT

    QTemporaryDir workDir;
    // Restored before workDir is destroyed, so the process does not stay in a folder that is being
    // removed.
    QString previousDir;

    // QVERIFY leaves through a plain return, so the helper must return void; a failure is recorded
    // but ends only this helper, not its caller.
    static void Touch(const QString &path)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("x");
    }

    // "%1" in a table entry stands for the test's folder.
    QString InWorkDir(QString path) const { return path.replace(QLatin1String("%1"), workDir.path()); }

    // The text "..." sets these apart from OK and Cancel. browse() depends on the order of the
    // result: index 0 is the layout button, index 1 the tech file button.
    static QList<QPushButton *> BrowseButtons(const Dlg_Import &dialog)
    {
        QList<QPushButton *> buttons;
        for (QPushButton *button : dialog.findChildren<QPushButton *>())
            if (button->text() == QLatin1String("..."))
                buttons << button;
        return buttons;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(workDir.isValid());
        previousDir = QDir::currentPath();
        // This has to come before the files are made, since all the names below are relative.
        QDir::setCurrent(workDir.path());
        Touch("chip.gds");
        Touch("chip.oas");
        Touch("tech.tf");
        Touch("upper.TF");
        Touch("tech.txt");
        // The folders carry the expected suffixes, so a check of the name alone would accept them.
        QVERIFY(QDir().mkdir("folder.gds"));
        QVERIFY(QDir().mkdir("folder.tf"));
        // The link target is relative and resolves against the link's own folder, which is the
        // same one here.
        QVERIFY(QFile::link("chip.gds", "link.gds"));
        QVERIFY(QFile::link("tech.tf", "link.tf"));
        // Pipes apart from the browsed folder: a file dialog that probes
        // them would block.
        QVERIFY(QDir().mkdir("special"));
        // mkfifo returns 0 on success; mode 0600 lets only the owner read and write.
        QCOMPARE(mkfifo("special/pipe.gds", 0600), 0);
        QCOMPARE(mkfifo("special/pipe.tf", 0600), 0);
    }

    void cleanupTestCase() { QDir::setCurrent(previousDir); }

    void parts()
    {
        Dlg_Import dialog;
        QCOMPARE(dialog.parent(), nullptr);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Import Layout"));

        auto *box = qobject_cast<QVBoxLayout *>(dialog.layout());
        QVERIFY(box);
        // Brackets mark a nested row. This comparison also proves that the box has eight entries,
        // so the itemAt() calls below, up to index 7, do not return null.
        QCOMPARE(DescribeLayout(box),
                 QStringLiteral("QLabel \"Layout:\", [QLineEdit \"\", QPushButton \"...\"], "
                                "QLabel \"Mapping File:\", [QLineEdit \"\", QPushButton \"...\"], QWidget, "
                                "[QLabel \"Layers mask\", QLineEdit \"*\"], "
                                "[QCheckBox \"Convert boundaries to boxes if possible\"], QDialogButtonBox"));

        auto *layoutRow = qobject_cast<QHBoxLayout *>(box->itemAt(1)->layout());
        auto *mappingRow = qobject_cast<QHBoxLayout *>(box->itemAt(3)->layout());
        auto *maskRow = qobject_cast<QHBoxLayout *>(box->itemAt(5)->layout());
        auto *boxesRow = qobject_cast<QHBoxLayout *>(box->itemAt(6)->layout());
        // layout() is null for an entry that holds a widget, and the cast passes null on, so a
        // wrong kind of row stops here before it is dereferenced.
        QVERIFY(layoutRow && mappingRow && maskRow && boxesRow);
        QCOMPARE(layoutRow->itemAt(0)->widget(), dialog.layoutEdit);
        QCOMPARE(mappingRow->itemAt(0)->widget(), dialog.mappingEdit);
        QCOMPARE(maskRow->itemAt(1)->widget(), dialog.layersMaskEdit);
        QCOMPARE(boxesRow->itemAt(0)->widget(), dialog.boxesCheckBox);
        QCOMPARE(dialog.layoutEdit->minimumWidth(), 400);
        QCOMPARE(dialog.mappingEdit->minimumWidth(), 300);
        QCOMPARE(layoutRow->stretch(0), 1);
        QCOMPARE(mappingRow->stretch(0), 1);
        QCOMPARE(maskRow->stretch(1), 1);
        QCOMPARE(layoutRow->itemAt(1)->alignment(), Qt::AlignRight);
        QCOMPARE(maskRow->contentsMargins(), QMargins(10, 10, 10, 0));
        QCOMPARE(boxesRow->contentsMargins(), QMargins(10, 0, 10, 10));
        QVERIFY(!dialog.boxesCheckBox->isChecked());

        QWidget *separator = box->itemAt(4)->widget();
        // Equal minimum and maximum heights pin the line at 2 pixels, while its width may grow
        // with the dialog.
        QCOMPARE(separator->minimumHeight(), 2);
        QCOMPARE(separator->maximumHeight(), 2);
        QCOMPARE(separator->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
        QCOMPARE(separator->styleSheet(), QStringLiteral("background-color: #c0c0c0;"));

        auto *buttons = qobject_cast<QDialogButtonBox *>(box->itemAt(7)->widget());
        QCOMPARE(buttons->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        // The browse buttons are as wide as their text needs, not a
        // standard button's width.
        for (QPushButton *browse : BrowseButtons(dialog))
            QVERIFY(browse->maximumWidth() < buttons->button(QDialogButtonBox::Ok)->sizeHint().width());
    }

    void okOnlyWithUsableFiles_data()
    {
        QTest::addColumn<QString>("layoutFile");
        QTest::addColumn<QString>("techFile");
        QTest::addColumn<bool>("accepted");

        // The tech file is optional: an empty name passes, whereas an empty layout name is refused
        // below.
        QTest::newRow("layout file, no tech file") << "chip.gds" << "" << true;
        QTest::newRow("absolute path") << "%1/chip.gds" << "%1/tech.tf" << true;
        QTest::newRow("extension is not checked") << "chip.oas" << "" << true;
        QTest::newRow("link to a file") << "link.gds" << "link.tf" << true;
        QTest::newRow("tech file") << "chip.gds" << "tech.tf" << true;
        QTest::newRow("no layout file") << "" << "" << false;
        QTest::newRow("missing layout file") << "missing.gds" << "" << false;
        QTest::newRow("layout path is a folder") << "folder.gds" << "" << false;
        // A pipe would block the read for good.
        QTest::newRow("layout path is a pipe") << "special/pipe.gds" << "" << false;
        // The path exists but is not a regular file, so testing for existence alone would let it
        // through.
        QTest::newRow("layout path is a device") << "/dev/null" << "" << false;
        QTest::newRow("missing tech file") << "chip.gds" << "missing.tf" << false;
        // The file exists, so only a case-sensitive match on ".tf" can refuse it. The layout file
        // has no such rule: chip.oas passes above.
        QTest::newRow("tech suffix in capitals") << "chip.gds" << "upper.TF" << false;
        QTest::newRow("tech file of another suffix") << "chip.gds" << "tech.txt" << false;
        QTest::newRow("tech path is a folder") << "chip.gds" << "folder.tf" << false;
        QTest::newRow("tech path is a pipe") << "chip.gds" << "special/pipe.tf" << false;
        // The name is used as typed, without trimming, and no file is called " chip.gds".
        QTest::newRow("spaces around the name") << " chip.gds" << "" << false;
    }

    // A refused OK leaves the dialog open and shows nothing else.
    void okOnlyWithUsableFiles()
    {
        QFETCH(QString, layoutFile);
        QFETCH(QString, techFile);
        QFETCH(bool, accepted);

        Dlg_Import dialog;
        const DialogRun run = RunDialog(dialog, true, [&](QDialog &) {
            dialog.layoutEdit->setText(InWorkDir(layoutFile));
            dialog.mappingEdit->setText(InWorkDir(techFile));
        });
        QCOMPARE(run.result, accepted ? int(QDialog::Accepted) : int(QDialog::Rejected));
        // OK is pressed in each row, so staying open is simply the opposite of being accepted.
        QCOMPARE(run.stayedOpen, !accepted);
        // The caller reads the edits after exec(); they hold what was typed.
        QCOMPARE(dialog.layoutEdit->text(), InWorkDir(layoutFile));
    }

    void browse_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QStringList>("filters");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<bool>("choose");

        const QStringList layoutFilters{"GDSII Files (*.gds *.gdsii)", "MSK Files(*.msk)"};
        const QStringList techFilters{"Cadence Tech Files (*.tf)"};
        QTest::newRow("layout") << 0 << "Open Layout File" << layoutFilters << "chip.gds" << true;
        QTest::newRow("layout, cancelled") << 0 << "Open Layout File" << layoutFilters << "chip.gds" << false;
        QTest::newRow("tech") << 1 << "Open Tech File" << techFilters << "tech.tf" << true;
        QTest::newRow("tech, cancelled") << 1 << "Open Tech File" << techFilters << "tech.tf" << false;
    }

    void browse()
    {
        QFETCH(int, button);
        QFETCH(QString, caption);
        QFETCH(QStringList, filters);
        QFETCH(QString, chosen);
        QFETCH(bool, choose);

        Dlg_Import dialog;
        QLineEdit *edit = button == 0 ? dialog.layoutEdit : dialog.mappingEdit;
        // A known text shows that cancelling leaves the edit alone rather than clearing it.
        edit->setText("before");

        // The answer is given inside a lambda, where a failed QCOMPARE would leave only the
        // lambda. What it sees is therefore stored here and compared after the click returns.
        QString seenCaption;
        QStringList seenFilters;
        QString seenDirectory;
        bool parentless = false;
        // Answers the file dialog once it is up and modal. The name is typed
        // into its name field: selectFile() leaves that field alone while it
        // has the focus, which depends on when the window gets activated.
        QTimer answer;
        answer.setInterval(10);
        connect(&answer, &QTimer::timeout, [&] {
            auto *files = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!files || !files->isVisible())
                return;
            seenCaption = files->windowTitle();
            seenFilters = files->nameFilters();
            seenDirectory = files->directory().absolutePath();
            parentless = files->parentWidget() == nullptr;
            if (choose) {
                // This is the object name of the name field in Qt's own file dialog. If it is not
                // found, the dialog stays open and the next tick tries again.
                auto *name = files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
                if (!name)
                    return;
                name->setText(QDir(workDir.path()).filePath(chosen));
                // accept() is protected in QFileDialog but public in QDialog. The call is virtual,
                // so QFileDialog's version still runs and takes the typed name.
                static_cast<QDialog *>(files)->accept();
            } else {
                static_cast<QDialog *>(files)->reject();
            }
        });
        // The timer must run before the click, because click() returns only once the file dialog's
        // own event loop has ended.
        answer.start();
        BrowseButtons(dialog).at(button)->click();
        answer.stop();

        QCOMPARE(seenCaption, caption);
        QCOMPARE(seenFilters, filters);
        // The file dialog opens in the current directory, even though the edit already holds a
        // text.
        QCOMPARE(seenDirectory, QDir::current().absolutePath());
        QVERIFY(parentless);
        QCOMPARE(edit->text(), choose ? QDir(workDir.path()).filePath(chosen) : QStringLiteral("before"));
    }

    // The label comes from the name alone: paths such as chip.msk match no file that initTestCase
    // makes.
    void fileTypeLabel_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("label");

        QTest::newRow("gds") << "chip.gds" << "GDSII";
        QTest::newRow("gdsii") << "chip.gdsii" << "GDSII";
        QTest::newRow("capitals") << "chip.GDS" << "GDSII";
        // A final ".gz" is skipped and the suffix before it decides, so chip.gds.gz is GDSII while
        // chip.oas.gz stays unknown.
        QTest::newRow("compressed") << "chip.gds.gz" << "GDSII";
        QTest::newRow("compressed, capitals") << "CHIP.GDSII.GZ" << "GDSII";
        QTest::newRow("other compressed") << "chip.oas.gz" << "???";
        QTest::newRow("msk") << "chip.msk" << "MSK";
        QTest::newRow("oas") << "chip.oas" << "???";
        QTest::newRow("last suffix counts") << "/data/chip.oas.gds" << "GDSII";
        // Only the file name counts: the last dot of this path lies in the folder name, so there
        // is no suffix to judge by.
        QTest::newRow("folder suffix ignored") << "/data/run.gds/chip" << "???";
        QTest::newRow("no suffix") << "chip" << "???";
    }

    void fileTypeLabel()
    {
        QFETCH(QString, path);
        QFETCH(QString, label);
        QCOMPARE(LayoutFileTypeLabel(path), label);
    }
};

// QTEST_MAIN creates the QApplication that the widgets need before it runs the tests.
QTEST_MAIN(DlgImportTest)
#include "tst_Dlg_Import.moc"
