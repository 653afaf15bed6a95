/*
 * Drives the editor from outside and reads back what it shows. The two table-driven tests run once
 * per row with a fresh editor: one compares the coloured runs in the first block's layout, the
 * other sends simulated key clicks and looks at where the cursor ends up. The remaining tests show
 * a real window to check the current line mark and the line number gutter. No test shares state
 * with another, so their order does not matter.
 */
#include "AppTestSupport.h"

#include "LuaCodeEditor.h"

#include <QTextBlock>
#include <QTextLayout>
#include <QtTest>

class LuaCodeEditorTest : public QObject {
    Q_OBJECT

private slots:
    void keywords_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("coloured"); // "start:length" of each coloured run

        QTest::newRow("end") << "end" << "0:3";
        QTest::newRow("while") << "while" << "0:5";
        QTest::newRow("endpoint") << "endpoint" << "";
        QTest::newRow("END") << "END" << "";
        QTest::newRow("end_") << "end_" << "";
        // One run over all six letters, not one for "else" and another for "if".
        QTest::newRow("elseif is one word") << "elseif" << "0:6";
        // Starts count characters from zero: "if a " takes 0 to 4, so "and" begins at 5 and, with
        // its space, puts "not" at 9.
        QTest::newRow("several") << "if a and not b then return end" << "0:2,5:3,9:3,15:4,20:6,27:3";
        // Keywords keep their colour inside comments and strings. In the next row the quote is at
        // index 4, so the word starts at 5.
        QTest::newRow("in a comment") << "-- end of loop" << "3:3";
        QTest::newRow("in a string") << "s = \"while\"" << "5:5";
        QTest::newRow("nothing") << "x = 1 + y" << "";
    }

    void keywords()
    {
        QFETCH(QString, text);
        QFETCH(QString, coloured);

        LuaCodeEditor editor(nullptr);
        editor.setPlainText(text);

        const QColor keyword = QColor(Qt::blue).lighter(130);
        QStringList runs;
        // The colours are looked up in the layout's formats and only for the first block, so a
        // row's text must stay on one line.
        for (const QTextLayout::FormatRange &range : editor.document()->firstBlock().layout()->formats()) {
            QCOMPARE(range.format.foreground().color(), keyword);
            runs << QStringLiteral("%1:%2").arg(range.start).arg(range.length);
        }
        // Comparing one joined string checks the start, length, order and number of the runs
        // together.
        QCOMPARE(runs.join(','), coloured);
    }

    void upKeySwallowed_data()
    {
        QTest::addColumn<int>("key");
        // Key and modifiers travel as plain integers and are cast back to the Qt enums for the
        // click.
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("line");
        QTest::addColumn<bool>("selection");

        // The cursor starts at the beginning of the second of three lines.
        QTest::newRow("Up") << int(Qt::Key_Up) << int(Qt::NoModifier) << 1 << false;
        QTest::newRow("Shift+Up") << int(Qt::Key_Up) << int(Qt::ShiftModifier) << 1 << false;
        QTest::newRow("Ctrl+Up") << int(Qt::Key_Up) << int(Qt::ControlModifier) << 1 << false;
        // The Down rows show that clicks do reach the editor, so the Up rows cannot pass merely
        // because no key arrived.
        QTest::newRow("Down") << int(Qt::Key_Down) << int(Qt::NoModifier) << 2 << false;
        QTest::newRow("Shift+Down") << int(Qt::Key_Down) << int(Qt::ShiftModifier) << 2 << true;
    }

    void upKeySwallowed()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, line);
        QFETCH(bool, selection);

        LuaCodeEditor editor(nullptr);
        editor.setPlainText(QStringLiteral("first\nsecond\nthird"));
        // Blocks count from zero, so this is the middle line, with room to move both up and down.
        QTextCursor cursor(editor.document()->findBlockByNumber(1));
        editor.setTextCursor(cursor);

        QTest::keyClick(&editor, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(editor.textCursor().blockNumber(), line);
        QCOMPARE(editor.textCursor().hasSelection(), selection);
    }

    void currentLineHighlight()
    {
        LuaCodeEditor editor(nullptr);
        editor.resize(300, 200);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        QVERIFY(editor.extraSelections().isEmpty());

        editor.setPlainText(QStringLiteral("one\ntwo\nthree"));

        QTextCursor cursor(editor.document()->findBlockByNumber(2));
        // The line's text is selected on purpose: the mark must follow the cursor's line yet carry
        // no selection of its own.
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        editor.setTextCursor(cursor);
        const QList<QTextEdit::ExtraSelection> selections = editor.extraSelections();
        QCOMPARE(selections.size(), 1);
        QCOMPARE(selections[0].cursor.blockNumber(), 2);
        QVERIFY(!selections[0].cursor.hasSelection());
        QVERIFY(selections[0].format.property(QTextFormat::FullWidthSelection).toBool());
        QCOMPARE(selections[0].format.background().color(), QColor(Qt::yellow).lighter(180));

        editor.setReadOnly(true);
        // The cursor moves after the switch to read-only, so the mark set for the last line must
        // be gone once it has moved.
        editor.moveCursor(QTextCursor::Start);
        QVERIFY(editor.extraSelections().isEmpty());
    }

    // The gutter stays 35 pixels wide however many lines there are, and an
    // empty editor still shows its line number.
    void gutter()
    {
        LuaCodeEditor editor(nullptr);
        editor.resize(300, 200);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        // Only the width of the hint matters; the height of the gutter comes from the editor's
        // contents rectangle, as the next check shows.
        QCOMPARE(editor.lineNumberArea->sizeHint(), QSize(35, 0));
        QCOMPARE(editor.lineNumberArea->geometry(),
                 QRect(editor.contentsRect().left(), editor.contentsRect().top(), 35, editor.contentsRect().height()));

        const QImage empty = editor.lineNumberArea->grab().toImage();
        const QColor background = QColor(Qt::gray).lighter(150);
        bool drawn = false;
        // Looks for one pixel clearly darker than the background and stops both loops there. The
        // background's lightness is about 243, so anything below about 203 counts as part of a
        // digit.
        for (int y = 0; y < empty.height() && !drawn; ++y)
            for (int x = 0; x < empty.width() && !drawn; ++x)
                drawn = empty.pixelColor(x, y).lightness() < background.lightness() - 40;
        QVERIFY2(drawn, "no line number painted in the empty editor's gutter");

        QStringList lines;
        // The last line number has five digits, enough to show whether the width depends on the
        // digits.
        for (int i = 0; i < 20000; ++i)
            lines << QStringLiteral("x = %1").arg(i);
        editor.setPlainText(lines.join('\n'));
        editor.moveCursor(QTextCursor::End);
        QCoreApplication::processEvents();
        QCOMPARE(editor.lineNumberArea->width(), 35);
        // The text area must begin right where the gutter ends, or the gutter would cover the
        // start of each line.
        QCOMPARE(editor.viewport()->geometry().left(), editor.contentsRect().left() + 35);
    }
};

QTEST_MAIN(LuaCodeEditorTest)
#include "tst_LuaCodeEditor.moc"
