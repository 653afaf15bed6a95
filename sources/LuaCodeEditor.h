#pragma once

// The script editor of the console's "Lua console" tab: a plain-text editor
// with a fixed-width line-number gutter, a highlight of the cursor's line and
// Lua keyword colouring. Nothing reads, saves or runs the text.

#include <QPlainTextEdit>
#include <QSyntaxHighlighter>
#include <QWidget>

class LineNumberArea;
class LuaSyntaxHighlighter;

class LuaCodeEditor : public QPlainTextEdit {
    Q_OBJECT
public:
    // The gutter keeps this width whatever the number of lines; wider
    // numbers are cut off at its left edge.
    static constexpr int GutterWidth = 35;

    explicit LuaCodeEditor(QWidget *parent);

    void lineNumberAreaPaintEvent(QPaintEvent *event);

    LineNumberArea *lineNumberArea = nullptr;
    LuaSyntaxHighlighter *highlighter = nullptr; // owned by the document

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private slots:
    void slotUpdateLineNumberAreaWidth(int newBlockCount);
    void slotHighlightCurrentLine();
    void slotUpdateLineNumberArea(const QRect &rect, int dy);
    void slotOnTextChanged();
};

class LineNumberArea : public QWidget {
    Q_OBJECT
public:
    explicit LineNumberArea(LuaCodeEditor *editor);

    QSize sizeHint() const override;

    LuaCodeEditor *codeEditor;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// Colours the Lua keywords of each block, case-sensitively and as whole
// words only. No other rules and no state from one block to the next.
class LuaSyntaxHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    explicit LuaSyntaxHighlighter(QTextDocument *document);

protected:
    void highlightBlock(const QString &text) override;
};
