#pragma once

#include <QWidget>

class LuaCodeEditor;
class QTextEdit;

// The content of the console dock: the log view (written only by the
// logger), the Lua script editor and the item-info view (written only by the
// flow scene). It exposes the views and has no behaviour of its own.
class ConsoleWidget : public QWidget {
    Q_OBJECT
public:
    explicit ConsoleWidget(QWidget *parent);

    QTextEdit *logView = nullptr;
    QTextEdit *itemInfoView = nullptr;
    LuaCodeEditor *luaEditor = nullptr;
};
