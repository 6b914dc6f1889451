// The busy window: its pointer, its accessible busy state, its status line, and the input
// dropped while a privileged run holds it.
#include "BusyWindow.h"

#include "Translations.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QList>
#include <QWidget>

namespace common {
namespace {

struct Texts {
    static constexpr char kName[] = "common::BusyWindow";
};
using Text = platform::TranslatedText<Texts>;
constexpr Text kWaitingForRights{
    QT_TRANSLATE_NOOP("common::BusyWindow", "Waiting for administrator rights…")};

// The windows of a BusyWindow: their accessible interface tells when they are busy.
QList<const BusyWindow *> &busyWindows() {
    static QList<const BusyWindow *> windows;
    return windows;
}

// No busy pointer on Wayland: Qt 6.4's Wayland plugin (Debian 12's) frees an animated
// pointer's frame callback while that callback runs, and the busy pointers of the cursor
// themes are animated, so a program busy with the pointer over its window crashed now and
// then. The status line and the accessible busy state still tell.
bool showsBusyPointer() {
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

bool isBusyWindow(const QObject *window) {
    for (const BusyWindow *busy : busyWindows()) {
        if (busy->window() == window)
            return busy->isBusy();
    }
    return false;
}

// A main window as the toolkit presents it to assistive technologies, with its busy state.
class BusyWindowAccessible : public QAccessibleWidget {
public:
    explicit BusyWindowAccessible(QWidget *window)
        : QAccessibleWidget(window, QAccessible::Window) {}

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.busy = isBusyWindow(widget());
        return state;
    }
};

QAccessibleInterface *busyWindowAccessible(const QString &, QObject *object) {
    for (const BusyWindow *busy : busyWindows()) {
        if (busy->window() == object)
            return new BusyWindowAccessible(static_cast<QWidget *>(object));
    }
    return nullptr;
}

// What a user does to a program, as opposed to what the program and the window system do.
bool isInput(const QEvent *event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
    case QEvent::NativeGesture:
    case QEvent::InputMethod:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    case QEvent::Close:
        // The window system's close request; the program's own closes go through.
        return event->spontaneous();
    default:
        return false;
    }
}

} // namespace

BusyWindow::BusyWindow(QWidget *window, PrivilegedRunner &runner, QLabel *statusLine)
    : m_window(window)
    , m_runner(runner)
    , m_statusLine(statusLine) {
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(busyWindowAccessible);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    busyWindows().append(this);
    // An interface made for the window before this one knew it is made again, with the
    // busy state.
    if (QAccessibleInterface *made = QAccessible::queryAccessibleInterface(window);
        made && !dynamic_cast<BusyWindowAccessible *>(made))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    m_runner.setObserver(this);
}

BusyWindow::~BusyWindow() {
    if (m_runner.observer() == this)
        m_runner.setObserver(nullptr);
    while (m_depth > 0)
        end();
    busyWindows().removeAll(this);
}

BusyWindow::Task::Task(Task &&other) noexcept
    : m_busy(std::exchange(other.m_busy, nullptr)) {}

BusyWindow::Task::~Task() {
    if (m_busy)
        m_busy->end();
}

BusyWindow::Task BusyWindow::task(const QString &what) {
    begin(what);
    return Task(this);
}

void BusyWindow::waitStarted(Wait what) {
    begin(what == Wait::Authorization ? kWaitingForRights.text() : QString());
}

void BusyWindow::waitEnded() {
    end();
}

void BusyWindow::begin(const QString &what) {
    if (m_depth++ > 0)
        return;
    qApp->installEventFilter(this);
    if (showsBusyPointer())
        QApplication::setOverrideCursor(Qt::WaitCursor);
    if (m_statusLine && !what.isEmpty()) {
        m_statusBefore = m_statusLine->text();
        m_statusShown = what;
        m_statusLine->setText(what);
    }
    tellAccessibility();
}

void BusyWindow::end() {
    if (m_depth == 0 || --m_depth > 0)
        return;
    qApp->removeEventFilter(this);
    if (showsBusyPointer())
        QApplication::restoreOverrideCursor();
    if (m_statusLine && !m_statusShown.isNull() && m_statusLine->text() == m_statusShown)
        m_statusLine->setText(m_statusBefore);
    m_statusShown = QString();
    m_statusBefore = QString();
    tellAccessibility();
}

void BusyWindow::tellAccessibility() {
    if (!m_window)
        return;
    QAccessible::State changed;
    changed.busy = true;
    QAccessibleStateChangeEvent event(m_window, changed);
    QAccessible::updateAccessibility(&event);
}

bool BusyWindow::eventFilter(QObject *watched, QEvent *event) {
    if (isInput(event)) {
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace common
