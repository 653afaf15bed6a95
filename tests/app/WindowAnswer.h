#pragma once

#include <QApplication>
#include <QEvent>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

// Runs `act` on the next window shown after this call once `ready` holds
// for it, from the event loop that shows it (a dialog's exec, a menu's
// popup). It reacts to the window's show, not to a timer's look at the
// screen: a nested dialog is answered only once it is up, a window shown
// before the call is never taken, and a slow machine only makes it later.
// A window that never comes leaves the answer pending, and it says so when
// the application ends.
class WindowAnswer : public QObject {
public:
    WindowAnswer(std::function<bool(QWidget *)> ready, std::function<void(QWidget *)> act)
        : QObject(QCoreApplication::instance()), ready(std::move(ready)), act(std::move(act))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~WindowAnswer() override
    {
        if (act)
            qWarning("a window that the test waited for was never shown");
    }
    // For a window that may come but need not: no answer is pending after.
    void Withdraw()
    {
        act = nullptr;
        deleteLater();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType() && static_cast<QWidget *>(watched)->isWindow()) {
            shown << static_cast<QWidget *>(watched);
            QMetaObject::invokeMethod(this, [this] { TryAct(); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    // A window may take a few turns of its event loop to be ready (made
    // the active modal widget, its children laid out); until then, or until
    // it is hidden, it is looked at again.
    void TryAct()
    {
        if (!act)
            return;
        bool waiting = false;
        for (const QPointer<QWidget> &window : shown) {
            if (!window || !window->isVisible())
                continue;
            if (ready(window)) {
                QCoreApplication::instance()->removeEventFilter(this);
                const std::function<void(QWidget *)> answer = std::move(act);
                act = nullptr;
                answer(window);
                deleteLater();
                return;
            }
            waiting = true;
        }
        if (waiting)
            QTimer::singleShot(10, this, [this] { TryAct(); });
    }

    std::function<bool(QWidget *)> ready;
    std::function<void(QWidget *)> act;
    QList<QPointer<QWidget>> shown;
};
