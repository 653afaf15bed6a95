#pragma once

// Helpers shared by the program's GUI tests.

#include "WindowAnswer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QResource>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <functional>

// The longest time between two ticks of a fast timer while it exists: how
// long the event loop went without handling an event.
class GapMeter {
public:
    GapMeter()
    {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            longest = std::max(longest, clock.restart());
            ++ticks;
        });
        clock.start();
        timer.start();
    }
    qint64 Longest() const { return std::max(longest, clock.elapsed()); }
    int Ticks() const { return ticks; }

private:
    QTimer timer;
    QElapsedTimer clock;
    qint64 longest = 0;
    int ticks = 0;
};

// Acts on the next modal widget shown, once it is the active modal widget.
// Install it before the call that runs exec().
inline WindowAnswer *OnModal(std::function<void(QWidget *)> act)
{
    return new WindowAnswer([](QWidget *window) { return QApplication::activeModalWidget() == window; }, std::move(act));
}

// Answers the next question of a message box (such as the main window's
// question about unsaved changes) with `button`.
inline void AnswerMessageBox(QMessageBox::StandardButton button)
{
    OnModal([button](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        if (box && box->button(button))
            box->button(button)->click();
        else if (modal)
            modal->close();
    });
}

// The test runs in a fresh temporary working directory, because the
// program writes its log file into the working directory.
class ScopedWorkingDirectory {
public:
    explicit ScopedWorkingDirectory(const QString &path)
        : previous(QDir::currentPath())
    {
        QDir::setCurrent(path);
    }
    ~ScopedWorkingDirectory() { QDir::setCurrent(previous); }

private:
    QString previous;
};

inline bool RegisterTestResources()
{
    return QResource::registerResource(QStringLiteral(QUENLO_RCC_PATH));
}

inline QString ReadFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QStringLiteral("<cannot open %1>").arg(path);
    return QString::fromUtf8(file.readAll());
}

// Collects the framework's warnings while it exists, for tests that expect
// a failure to pass without any report.
class WarningRecorder {
public:
    WarningRecorder() { previous = qInstallMessageHandler(&WarningRecorder::Record); }
    ~WarningRecorder() { qInstallMessageHandler(previous); Messages().clear(); }
    QStringList messages() const { return Messages(); }

private:
    static QStringList &Messages()
    {
        static QStringList list;
        return list;
    }
    static void Record(QtMsgType type, const QMessageLogContext &, const QString &text)
    {
        if (type != QtDebugMsg && type != QtInfoMsg)
            Messages().append(text);
    }
    QtMessageHandler previous;
};
