// An editor's window while a privileged run holds the main thread: the runner waits for the
// session with the program's events handled, so the window repaints and answers the
// accessibility bus; this shows a busy pointer, the window's busy state and, on its status
// line, what runs, and drops the input made meanwhile instead of letting it act afterwards.
#pragma once

#include "PrivilegedRunner.h"

#include <QObject>
#include <QPointer>
#include <QString>

class QLabel;
class QWidget;

namespace common {

class BusyWindow : public QObject, private RunObserver {
public:
    // Watches every wait of `runner` until it is destroyed. `statusLine`, when given, says
    // what runs: the task's text, or that the authorization is waited for.
    BusyWindow(QWidget *window, PrivilegedRunner &runner, QLabel *statusLine = nullptr);
    ~BusyWindow() override;
    BusyWindow(const BusyWindow &) = delete;
    BusyWindow &operator=(const BusyWindow &) = delete;

    // Busy while it lives: one task of the user's, made of one or more runs, whose text the
    // status line shows throughout. Afterwards the status line shows what the task put there,
    // or else what it showed before. A task inside another changes nothing.
    class [[nodiscard]] Task {
    public:
        Task(Task &&other) noexcept;
        Task &operator=(Task &&) = delete;
        Task(const Task &) = delete;
        Task &operator=(const Task &) = delete;
        ~Task();

    private:
        friend class BusyWindow;
        explicit Task(BusyWindow *busy)
            : m_busy(busy) {}
        QPointer<BusyWindow> m_busy;
    };
    Task task(const QString &what);

    bool isBusy() const { return m_depth > 0; }
    QWidget *window() const { return m_window; }

protected:
    // While busy: keys, mouse buttons, the wheel, shortcuts, touch, tablets, input methods,
    // drops and the window system's close requests, to any of the program's objects.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void waitStarted(Wait what) override;
    void waitEnded() override;
    void begin(const QString &what);
    void end();
    void tellAccessibility();

    QPointer<QWidget> m_window;
    PrivilegedRunner &m_runner;
    QPointer<QLabel> m_statusLine;
    int m_depth = 0;
    // What the status line showed before the outermost task, and the task's text.
    QString m_statusBefore;
    QString m_statusShown;
};

} // namespace common
