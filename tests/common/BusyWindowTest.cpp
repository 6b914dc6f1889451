// The window while a run holds it, on the offscreen platform: input made while the session
// is waited for does nothing then or afterwards, the same input acts once the run has ended,
// and the status line, pointer and accessible state say what is going on.
#include "BusyWindow.h"

#include "PrivilegedRunner.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <utility>

namespace {

using common::RunResult;

// A session that takes its time: the program's events are handled while it is waited for,
// as the real session's wait handles them.
class SlowSession : public common::PrivilegedBackend {
public:
    bool authorize() override {
        wait();
        return true;
    }
    RunResult run(const QString &, const QStringList &, bool) override {
        wait();
        return RunResult::ran(0);
    }
    std::function<void()> whileWaiting;

private:
    void wait() {
        if (auto events = std::exchange(whileWaiting, nullptr))
            events();
    }
};

// An editor's window in small: a status line, a field, a button, a save shortcut and a
// list that scrolls.
struct Window {
    Window() {
        auto *layout = new QVBoxLayout(&window);
        for (QWidget *widget : std::initializer_list<QWidget *>{&status, &field, &button, &area})
            layout->addWidget(widget);
        status.setText(QStringLiteral("3 Users"));
        auto *tall = new QWidget;
        tall->setMinimumSize(100, 2000);
        area.setWidget(tall);
        area.setFixedHeight(100);
        save.setShortcut(QKeySequence(QStringLiteral("Ctrl+S")));
        window.addAction(&save);
        QObject::connect(&button, &QPushButton::clicked, [this] { ++clicks; });
        QObject::connect(&save, &QAction::triggered, [this] { ++saves; });
        window.show();
        window.activateWindow();
    }

    // Typing in the field, a click on the button, Ctrl+S and the wheel over the list, as the
    // window system delivers them.
    void input() {
        field.setFocus();
        QTest::keyClicks(&field, QStringLiteral("abc"));
        QTest::mouseClick(&button, Qt::LeftButton);
        QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier);
        const QPoint middle = area.viewport()->rect().center();
        QWheelEvent wheel(middle, area.viewport()->mapToGlobal(middle), {}, {0, -120}, Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(area.viewport(), &wheel);
        QCoreApplication::processEvents();
    }

    bool busyToAccessibility() {
        return QAccessible::queryAccessibleInterface(&window)->state().busy;
    }

    QWidget window;
    QLabel status;
    QLineEdit field;
    QPushButton button{QStringLiteral("Start")};
    QScrollArea area;
    QAction save;
    int clicks = 0;
    int saves = 0;
};

struct Fixture {
    Fixture()
        : session(new SlowSession)
        , runner(std::unique_ptr<common::PrivilegedBackend>(session))
        , busy(&w.window, runner, &w.status) {
        EXPECT_TRUE(QTest::qWaitForWindowActive(&w.window));
    }
    SlowSession *session;
    common::PrivilegedRunner runner;
    Window w;
    common::BusyWindow busy;
};

TEST(BusyWindow, InputMadeDuringARunIsDroppedNotDeferred) {
    Fixture f;
    ASSERT_TRUE(f.runner.createAuthorization().done());
    f.session->whileWaiting = [&f] {
        EXPECT_TRUE(f.busy.isBusy());
        EXPECT_TRUE(f.w.busyToAccessibility());
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        f.w.input();
    };
    EXPECT_TRUE(f.runner.runPrivileged(QStringLiteral("/bin/true"), {}).done());
    QCoreApplication::processEvents();
    EXPECT_EQ(f.w.field.text(), QString());
    EXPECT_EQ(f.w.clicks, 0);
    EXPECT_EQ(f.w.saves, 0);
    EXPECT_EQ(f.w.area.verticalScrollBar()->value(), 0);
    EXPECT_TRUE(f.w.window.isVisible());
    EXPECT_FALSE(f.w.busyToAccessibility());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // The same input once the run has ended acts.
    f.w.input();
    EXPECT_EQ(f.w.field.text(), QStringLiteral("abc"));
    EXPECT_EQ(f.w.clicks, 1);
    EXPECT_EQ(f.w.saves, 1);
    EXPECT_GT(f.w.area.verticalScrollBar()->value(), 0);
}

// The status line during a task and the authorization, and after them.
TEST(BusyWindow, TheStatusLineSaysWhatRunsThenWhatTheTaskLeft) {
    struct Case {
        const char *name;
        bool authorized; // before the task
        std::function<void(Fixture &)> task;
        QString during;
        QString after;
    };
    const QString before = QStringLiteral("3 Users");
    const QString reading = QStringLiteral("Reading the user files…");
    const std::vector<Case> cases{
        {"the authorization", false, [](Fixture &f) { (void)f.runner.createAuthorization(); },
         QStringLiteral("Waiting for administrator rights…"), before},
        {"a task that leaves the line alone", true,
         [&](Fixture &f) {
             const auto task = f.busy.task(reading);
             (void)f.runner.runPrivileged(QStringLiteral("/bin/cat"), {});
         },
         reading, before},
        {"a task that says how it ended", true,
         [&](Fixture &f) {
             const auto task = f.busy.task(reading);
             (void)f.runner.runPrivileged(QStringLiteral("/bin/cat"), {});
             f.w.status.setText(QStringLiteral("4 Users"));
         },
         reading, QStringLiteral("4 Users")},
        {"a task inside another", true,
         [&](Fixture &f) {
             const auto outer = f.busy.task(reading);
             const auto inner = f.busy.task(QStringLiteral("Saving the user files…"));
             (void)f.runner.runPrivileged(QStringLiteral("/bin/cat"), {});
         },
         reading, before},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        if (c.authorized) {
            ASSERT_TRUE(f.runner.createAuthorization().done());
        }
        QString shown;
        f.session->whileWaiting = [&] { shown = f.w.status.text(); };
        c.task(f);
        EXPECT_EQ(shown, c.during);
        EXPECT_EQ(f.w.status.text(), c.after);
        EXPECT_FALSE(f.busy.isBusy());
    }
}

} // namespace
