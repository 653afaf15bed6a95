/*
 * The constructor builds the whole dock content: the log and script editor as tabs on the left, a
 * labelled info column on the right. The widgets end up in this widget's Qt object tree and are
 * deleted with it, so users of the public pointers must not delete them.
 */
#include "ConsoleWidget.h"

#include "LuaCodeEditor.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>

ConsoleWidget::ConsoleWidget(QWidget *parent)
    : QWidget(parent)
{
    auto *mainLayout = new QHBoxLayout;
    mainLayout->setSpacing(5);
    mainLayout->setContentsMargins(1, 1, 1, 1);

    auto *tabs = new QTabWidget(this);
    tabs->setTabPosition(QTabWidget::South);

    logView = new QTextEdit(tabs);
    logView->setReadOnly(true);
    // The log only grows; an undo history of it would double its memory.
    logView->setUndoRedoEnabled(false);
    tabs->addTab(logView, QIcon(QStringLiteral(":/pages/console.png")), tr("Log"));

    luaEditor = new LuaCodeEditor(tabs);
    tabs->addTab(luaEditor, QIcon(QStringLiteral(":/pages/lua.png")), tr("Lua console"));

    mainLayout->addWidget(tabs, 1);

    auto *infoLayout = new QVBoxLayout;
    infoLayout->addWidget(new QLabel(QStringLiteral("Item info:")), 0);
    itemInfoView = new QTextEdit(this);
    itemInfoView->resize(500, 100);
    // Disabling blocks the user's focus and typing, while code can still set the text.
    itemInfoView->setEnabled(false);
    infoLayout->addWidget(itemInfoView, 1);

    mainLayout->addLayout(infoLayout, 0);
    // Installing the layout also gives the label, created without a parent, to this widget.
    setLayout(mainLayout);
}
