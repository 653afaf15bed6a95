/*
 * Checks the About dialog: its texts, its read-only description, its logo with and without the
 * resource file, and its two ways of closing. Resources are registered once before the first test,
 * and the logo test, which takes them away for one case, puts them back itself. Each test builds
 * its own dialog, so nothing but the registered resources carries over from one to the next.
 */
#include "AppTestSupport.h"

#include "Dlg_About.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QtTest>

class DlgAboutTest : public QObject {
    Q_OBJECT

    static QStringList LabelTexts(const QDialog &dialog)
    {
        // Labels without text are left out, so one that only shows a picture does not shift the
        // indexes of the texts.
        QStringList texts;
        for (QLabel *label : dialog.findChildren<QLabel *>())
            if (!label->text().isEmpty())
                texts << label->text();
        return texts;
    }

private slots:
    void initTestCase() { QVERIFY(RegisterTestResources()); }

    void texts()
    {
        Dlg_About dialog(nullptr);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("About Quenlo"));

        const QStringList labels = LabelTexts(dialog);
        QCOMPARE(labels.size(), 3);
        QCOMPARE(labels[0], QStringLiteral("Quenlo"));
        QCOMPARE(labels[1], QStringLiteral("Quenlo version v0.0.3.3"));
        // The compiler's date form: month, day padded to two characters
        // with a space, year; then the time.
        const QRegularExpression built(QStringLiteral(
            "^Built on (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) ( [1-9]|[12]\\d|3[01]) \\d{4} "
            "([01]\\d|2[0-3]):[0-5]\\d:[0-5]\\d$"));
        QVERIFY2(built.match(labels[2]).hasMatch(), qPrintable(labels[2]));

        // This list is unfiltered, so the name is expected at index 1 here although it is
        // labels[0] above.
        const QFont nameFont = dialog.findChildren<QLabel *>()[1]->font();
        QCOMPARE(nameFont.pointSize(), 24);
        // 75 is QFont::Bold on the weight scale of Qt 5.
        QCOMPARE(nameFont.weight(), 75);
    }

    void aboutTextReadOnly()
    {
        Dlg_About dialog(nullptr);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto *about = dialog.findChild<QTextEdit *>();
        QVERIFY(about);
        QCOMPARE(about->minimumHeight(), 235);
        QCOMPARE(about->maximumHeight(), 235);
        QVERIFY(about->textInteractionFlags() & Qt::TextSelectableByMouse);

        const QString text = about->toPlainText();
        QVERIFY(text.contains(QStringLiteral("Persons who are involved in development:")));
        QVERIFY(text.contains(QStringLiteral("(Quenlo) is open-source software")));
        QVERIFY(about->toHtml().count(QStringLiteral("<li")) == 4);

        // Letters, Delete and Backspace would each change an editable text, so the comparison
        // below catches a lost read-only setting.
        about->setFocus();
        QTest::keyClicks(about, QStringLiteral("typed"));
        QTest::keyClick(about, Qt::Key_Delete);
        QTest::keyClick(about, Qt::Key_Backspace);
        QCOMPARE(about->toPlainText(), text);
    }

    void logo_data()
    {
        QTest::addColumn<bool>("resources");
        QTest::newRow("resources present") << true;
        QTest::newRow("resources missing") << false;
    }

    // Without the resource file the logo is empty and the rest unchanged.
    void logo()
    {
        QFETCH(bool, resources);
        if (!resources)
            QVERIFY(QResource::unregisterResource(QStringLiteral(QUENLO_RCC_PATH)));
        Dlg_About dialog(nullptr);
        // Registered again as soon as the dialog is built and before any check on it, because a
        // failing check returns at once and would leave later tests without resources.
        if (!resources)
            QVERIFY(RegisterTestResources());
        auto *logo = dialog.findChild<QLabel *>(QStringLiteral("logo"));
        QVERIFY(logo);
        QCOMPARE(logo->pixmap(Qt::ReturnByValue).isNull(), !resources);
        QCOMPARE(LabelTexts(dialog).size(), 3);
    }

    void closing_data()
    {
        QTest::addColumn<bool>("okButton");
        QTest::addColumn<int>("result");
        QTest::newRow("OK") << true << int(QDialog::Accepted);
        // QDialog turns a close event into reject(), so this way ends in Rejected.
        QTest::newRow("title bar close") << false << int(QDialog::Rejected);
    }

    void closing()
    {
        QFETCH(bool, okButton);
        QFETCH(int, result);
        Dlg_About dialog(nullptr);
        // Set up before exec(), which does not return until the dialog is closed.
        OnModal([okButton](QWidget *modal) {
            if (okButton)
                QTest::mouseClick(modal->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok),
                                  Qt::LeftButton);
            else
                modal->close();
        });
        QCOMPARE(dialog.exec(), result);
    }
};

QTEST_MAIN(DlgAboutTest)
#include "tst_Dlg_About.moc"
