/*
 * A plain-text editor reserves a left margin in which a child widget shows line numbers. The child
 * hands its paint events back to the editor, which has access to the protected block geometry
 * needed to place the numbers. Editor signals scroll or repaint the gutter and move the line
 * highlight, while resizeEvent keeps the gutter over the margin. The keyword highlighter works
 * separately, attached to the document.
 */
#include "LuaCodeEditor.h"

#include <QKeyEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QTextBlock>

LuaCodeEditor::LuaCodeEditor(QWidget *parent)
    : QPlainTextEdit(parent)
{
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setFont(QFont(QStringLiteral("Consolas")));

    // Created before the connections below, because the update slot uses it without a null check.
    lineNumberArea = new LineNumberArea(this);

    connect(this, &LuaCodeEditor::blockCountChanged, this, &LuaCodeEditor::slotUpdateLineNumberAreaWidth);
    connect(this, &LuaCodeEditor::updateRequest, this, &LuaCodeEditor::slotUpdateLineNumberArea);
    connect(this, &LuaCodeEditor::cursorPositionChanged, this, &LuaCodeEditor::slotHighlightCurrentLine);

    setViewportMargins(GutterWidth, 0, 0, 0);

    connect(this, &LuaCodeEditor::textChanged, this, &LuaCodeEditor::slotOnTextChanged);

    highlighter = new LuaSyntaxHighlighter(document());
}

void LuaCodeEditor::slotUpdateLineNumberAreaWidth(int /*newBlockCount*/)
{
    setViewportMargins(GutterWidth, 0, 0, 0);
}

void LuaCodeEditor::slotHighlightCurrentLine()
{
    QList<QTextEdit::ExtraSelection> selections;
    if (!isReadOnly()) {
        QTextEdit::ExtraSelection selection;
        selection.format.setBackground(QColor(Qt::yellow).lighter(180));
        selection.format.setProperty(QTextFormat::FullWidthSelection, true);
        selection.cursor = textCursor();
        // textCursor returns a copy, so the user's selection stays. Without clearing, the
        // highlight would cover every selected line instead of the cursor's alone.
        selection.cursor.clearSelection();
        selections.append(selection);
    }
    // Replaces the whole previous list, so the old line loses its highlight; in a read-only editor
    // the empty list removes it altogether.
    setExtraSelections(selections);
}

void LuaCodeEditor::slotUpdateLineNumberArea(const QRect &rect, int dy)
{
    // After a scroll the gutter's existing pixels are shifted by the same dy, and only the
    // uncovered strip needs painting. Otherwise just the rows of the changed rectangle are
    // repainted.
    if (dy != 0)
        lineNumberArea->scroll(0, dy);
    else
        lineNumberArea->update(0, rect.y(), lineNumberArea->width(), rect.height());

    if (rect.contains(viewport()->rect()))
        slotUpdateLineNumberAreaWidth(0);
}

void LuaCodeEditor::slotOnTextChanged()
{
    document()->setModified(true);
}

void LuaCodeEditor::keyPressEvent(QKeyEvent *event)
{
    // Moving up is switched off, with or without modifiers.
    if (event->key() == Qt::Key_Up) {
        // Accepting the event keeps the key from travelling on to the parent widget.
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void LuaCodeEditor::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    const QRect contents = contentsRect();
    // Placed in the editor's coordinates, not the viewport's, with the same width as the viewport
    // margin, so it covers no text.
    lineNumberArea->setGeometry(QRect(contents.left(), contents.top(), GutterWidth, contents.height()));
}

void LuaCodeEditor::lineNumberAreaPaintEvent(QPaintEvent *event)
{
    const QRect area = event->rect();
    QPainter painter(lineNumberArea);
    painter.fillRect(area, QColor(Qt::gray).lighter(150));
    painter.setPen(QColor(100, 100, 100));
    painter.setFont(font());

    QTextBlock block = firstVisibleBlock();
    int number = block.blockNumber();
    // contentOffset turns document coordinates into viewport ones. They serve in the gutter too,
    // because the top margin is 0 and both start at the same height.
    int top = static_cast<int>(blockBoundingGeometry(block).translated(contentOffset()).top());
    int bottom = top + static_cast<int>(blockBoundingRect(block).height());
    const int lineHeight = fontMetrics().height();

    while (block.isValid() && top <= area.bottom()) {
        // Block numbers start at 0, so counting up before drawing gives 1 for the first line.
        // Blocks that are not drawn still count.
        ++number;
        if (block.isVisible() && bottom >= area.top())
            painter.drawText(0, top, lineNumberArea->width(), lineHeight, Qt::AlignRight, QString::number(number));
        block = block.next();
        top = bottom;
        bottom = top + static_cast<int>(blockBoundingRect(block).height());
    }
}

LineNumberArea::LineNumberArea(LuaCodeEditor *editor)
    : QWidget(editor), codeEditor(editor)
{
}

QSize LineNumberArea::sizeHint() const
{
    // The gutter is in no layout; its real height comes from the editor's resizeEvent.
    return QSize(LuaCodeEditor::GutterWidth, 0);
}

void LineNumberArea::paintEvent(QPaintEvent *event)
{
    codeEditor->lineNumberAreaPaintEvent(event);
}

LuaSyntaxHighlighter::LuaSyntaxHighlighter(QTextDocument *document)
    : QSyntaxHighlighter(document)
{
}

void LuaSyntaxHighlighter::highlightBlock(const QString &text)
{
    // Static, so the pattern is built once for all blocks. The closing \b makes "elseif" match
    // whole: the shorter "else" is tried first but fails before the "i".
    static const QRegularExpression keywords(QStringLiteral(
        "\\b(and|break|do|else|elseif|end|false|for|function|if|in|local|nil|not|or|repeat|return|then|true|until|while)\\b"));
    QTextCharFormat keywordFormat;
    keywordFormat.setForeground(QBrush(QColor(Qt::blue).lighter(130)));

    QRegularExpressionMatch match = keywords.match(text, 0);
    while (match.hasMatch()) {
        setFormat(match.capturedStart(), match.capturedLength(), keywordFormat);
        // Continues from the end of the last match, which is never empty, so the loop ends. In "if
        // x then" it colours 0 to 2, then finds "then" at 5.
        match = keywords.match(text, match.capturedEnd());
    }
}
