// The log window on the offscreen platform: first load, load texts and progress, the
// filter as the user types, the table, the toolbar and the shortcuts.
#include "MainController.h"
#include "LogTableModel.h"
#include "LogTestSupport.h"

#include <MessageBoxes.h>

#include <QAbstractItemDelegate>
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFileSystemWatcher>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <functional>

#include <sys/resource.h>
#include <sys/stat.h>

using namespace journalviewer;

namespace {

// The load's texts, and the sheet of a failed one, as the window shows them.
const QString kReadingStatus = QStringLiteral("Reading log data");
const QString kParsingStatus = QStringLiteral("Parsing log data");
const QString kCompleteStatus = QStringLiteral("Complete...");
const QString kFailedStatus = QStringLiteral("Failed...");
const QString kErrorTitle = QStringLiteral("File Error");
const QString kErrorMessage = QStringLiteral("Could not read the log file for Tarnwick");

const QByteArray kLog = "[12:00:01] (info) (smtp) message accepted\n"
                        "start-up notice\n"
                        "[12:00:02] (error) (smtp) connection lost\n"
                        "[12:00:03] (warning) (pop3) login failed\n";

// Records what the status text and the bar showed each time they were painted.
class PaintRecorder : public QObject {
public:
    explicit PaintRecorder(QLabel *label)
        : m_label(label) {
        label->installEventFilter(this);
    }
    QStringList texts;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == m_label && event->type() == QEvent::Paint &&
            (texts.isEmpty() || texts.last() != m_label->text()))
            texts.append(m_label->text());
        return false;
    }

private:
    QLabel *m_label;
};

// Holds back the platform's own activations, so a test activates the window when it means to.
class ActivationGate : public QObject {
public:
    bool eventFilter(QObject *, QEvent *event) override {
        return event->type() == QEvent::WindowActivate;
    }
};

class MainControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        QSettings().clear(); // the toolbar starts from its default items
        platform::testing::clearShownAlerts();
        logPath = dir.filePath(QStringLiteral("tarnwick.log"));
        journalviewer::testing::writeFile(logPath, kLog);
        controller = std::make_unique<MainController>(logPath);
        controller->awakeFromNib();
        window = controller->mainWindow();
        table = window->findChild<QTableView *>(QStringLiteral("maintable"));
        status = window->findChild<QLabel *>(QStringLiteral("ptext"));
        bar = window->findChild<QProgressBar *>(QStringLiteral("pbar"));
        tester = std::make_unique<QAbstractItemModelTester>(
            table->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        recorder = std::make_unique<PaintRecorder>(status);
        values = std::make_unique<QSignalSpy>(bar, &QProgressBar::valueChanged);
        window->installEventFilter(&gate);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        recorder->texts.clear();
        values->clear();
    }

    void activate() {
        window->removeEventFilter(&gate);
        QEvent event(QEvent::WindowActivate);
        QApplication::sendEvent(window, &event);
    }

    QList<int> barValues() const {
        QList<int> out;
        for (const auto &args : *values)
            out.append(args.at(0).toInt());
        return out;
    }

    QString cell(int row, int column) const {
        return table->model()->index(row, column).data().toString();
    }

    ActivationGate gate;
    QTemporaryDir dir;
    QString logPath;
    std::unique_ptr<MainController> controller;
    QMainWindow *window = nullptr;
    QTableView *table = nullptr;
    QLabel *status = nullptr;
    QProgressBar *bar = nullptr;
    std::unique_ptr<QAbstractItemModelTester> tester;
    std::unique_ptr<PaintRecorder> recorder;
    std::unique_ptr<QSignalSpy> values;
};

TEST_F(MainControllerTest, FirstActivationLoadsOnceWithItsTextsAndProgress) {
    EXPECT_EQ(table->model()->rowCount(), 0);
    activate();
    EXPECT_FALSE(controller->isFirstExposure());
    EXPECT_EQ(recorder->texts, (QStringList{kReadingStatus, kParsingStatus, kCompleteStatus}));
    EXPECT_EQ(status->text(), QStringLiteral("3 out of 3 entries shown"));
    ASSERT_FALSE(barValues().isEmpty());
    EXPECT_EQ(barValues().first(), 10); // from the empty bar straight to 10
    EXPECT_EQ(bar->value(), 0);
    EXPECT_TRUE(platform::testing::shownAlerts().isEmpty());
    // File order, values as parsed, the unknown column and the missing row blank.
    EXPECT_EQ(cell(0, 0), QStringLiteral("12:00:01"));
    EXPECT_EQ(cell(1, 1), QStringLiteral("error"));
    EXPECT_EQ(cell(2, 2), QStringLiteral("pop3"));
    EXPECT_EQ(cell(2, 3), QStringLiteral(" login failed"));
    EXPECT_EQ(controller->tableViewObjectValueForTableColumnRow(table, QStringLiteral("bogus"), 0),
              QString());
    EXPECT_EQ(controller->tableViewObjectValueForTableColumnRow(table, QStringLiteral("level"), 3),
              QString());
    EXPECT_NE(table->model()->index(1, 0).data(Qt::ForegroundRole),
              table->model()->index(0, 0).data(Qt::ForegroundRole));

    // Later activations do not reload.
    journalviewer::testing::writeFile(logPath, "[1] (a) (b) c\n");
    recorder->texts.clear();
    activate();
    EXPECT_TRUE(recorder->texts.isEmpty());
    EXPECT_EQ(table->model()->rowCount(), 3);
}

TEST_F(MainControllerTest, AFailedLoadShowsTheSheetAndKeepsTheEntries) {
    QFile::remove(logPath);
    activate();
    EXPECT_EQ(recorder->texts, (QStringList{kReadingStatus, kFailedStatus}));
    EXPECT_EQ(status->text(), QStringLiteral("0 out of 0 entries shown"));
    EXPECT_EQ(bar->value(), 100);
    ASSERT_EQ(platform::testing::shownAlerts().size(), 1);
    EXPECT_EQ(platform::testing::shownAlerts().first(),
              (platform::testing::ShownAlert{
                  kErrorTitle, kErrorMessage, {QStringLiteral("Ok")}, window}));
    EXPECT_EQ(platform::testing::shownAlerts().first().details,
              QStringLiteral("File: %1\nReason: No such file or directory").arg(logPath));

    // A successful reload replaces; a failed one after it keeps, filtered anew.
    journalviewer::testing::writeFile(logPath, kLog);
    controller->reloadData();
    EXPECT_EQ(status->text(), QStringLiteral("3 out of 3 entries shown"));
    EXPECT_EQ(bar->value(), 0);
    controller->searchField()->setText(QStringLiteral("smtp"));
    QFile::remove(logPath);
    controller->reloadData();
    EXPECT_EQ(status->text(), QStringLiteral("2 out of 3 entries shown"));
    EXPECT_EQ(cell(1, 3), QStringLiteral(" connection lost"));
    EXPECT_EQ(platform::testing::shownAlerts().size(), 2);
}

// The sheet's details name the file and say why it could not be read, in the system's
// words where it has them.
TEST_F(MainControllerTest, AFailedLoadSaysWhyInTheSheetsDetails) {
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString huge = dir.filePath(QStringLiteral("huge"));
    {
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(qint64(1) << 40));
    }
    const struct {
        QString path;
        const char *reason;
    } cases[] = {{dir.path(), "Is a directory"},
                 {logPath + QStringLiteral("/x"), "Not a directory"},
                 {fifo, "Not a regular file"},
                 {huge, "The file could not be read whole (a read error, or not enough memory)"}};
    for (const auto &c : cases) {
        platform::testing::clearShownAlerts();
        MainController other(c.path);
        other.awakeFromNib();
        other.reloadData();
        ASSERT_EQ(platform::testing::shownAlerts().size(), 1) << c.reason;
        EXPECT_EQ(platform::testing::shownAlerts().first().details,
                  QStringLiteral("File: %1\nReason: %2").arg(c.path, QString::fromUtf8(c.reason)));
    }
}

// A load, whether it succeeds or fails, resets the table once.
TEST_F(MainControllerTest, ALoadResetsTheTableOnce) {
    activate();
    QSignalSpy resets(table->model(), &QAbstractItemModel::modelAboutToBeReset);
    controller->reloadData();
    EXPECT_EQ(resets.size(), 1);
    QFile::remove(logPath);
    controller->reloadData();
    EXPECT_EQ(resets.size(), 2);
    EXPECT_EQ(status->text(), QStringLiteral("3 out of 3 entries shown"));
}

TEST_F(MainControllerTest, TypingFiltersAtEachChange) {
    activate();
    QTest::keyClicks(controller->searchField(), QStringLiteral("smtp co"));
    EXPECT_EQ(status->text(), QStringLiteral("1 out of 3 entries shown"));
    EXPECT_EQ(cell(0, 3), QStringLiteral(" connection lost"));
    QTest::keyClick(controller->searchField(), Qt::Key_Backspace);
    EXPECT_EQ(status->text(), QStringLiteral("2 out of 3 entries shown"));
    QTest::keyClick(controller->searchField(), Qt::Key_Backspace);
    QTest::keyClick(controller->searchField(), Qt::Key_Backspace);
    QTest::keyClick(controller->searchField(), Qt::Key_P, Qt::ShiftModifier);
    EXPECT_EQ(status->text(), QStringLiteral("0 out of 3 entries shown"));
    controller->searchField()->clear();
    EXPECT_EQ(status->text(), QStringLiteral("3 out of 3 entries shown"));

    // A reload keeps the search, which applies at once; the count takes the plural.
    journalviewer::testing::writeFile(logPath, "[1] (a) (b) c\n[2] (x) (y) z\n");
    controller->searchField()->setText(QStringLiteral("c"));
    controller->reloadData();
    EXPECT_EQ(status->text(), QStringLiteral("1 out of 2 entries shown"));
}

TEST_F(MainControllerTest, ToolbarItemsAndIdentifiers) {
    auto *toolbar = controller->toolbar();
    EXPECT_EQ(toolbar->identifier(), QStringLiteral("TarnwickJournalviewerToolBar"));
    EXPECT_TRUE(toolbar->allowsUserCustomization());
    EXPECT_EQ(controller->toolbarAllowedItemIdentifiers(toolbar),
              (QStringList{
                  platform::kToolbarSeparatorItemIdentifier, platform::kToolbarSpaceItemIdentifier,
                  platform::kToolbarFlexibleSpaceItemIdentifier,
                  platform::kToolbarCustomizeToolbarItemIdentifier, QStringLiteral("ReloadLog"),
                  QStringLiteral("SearchLog"), QStringLiteral("FollowLog"),
                  QStringLiteral("FilterLevels"), QStringLiteral("IgnoreCase"),
                  QStringLiteral("ShowDetail"), QStringLiteral("IncludeRotated")}));
    const QStringList defaults = {QStringLiteral("ReloadLog"),
                                  platform::kToolbarFlexibleSpaceItemIdentifier,
                                  QStringLiteral("SearchLog")};
    EXPECT_EQ(controller->toolbarDefaultItemIdentifiers(toolbar), defaults);
    EXPECT_EQ(toolbar->itemIdentifiers(), defaults);

    const auto reload = controller->toolbarItemForItemIdentifierWillBeInsertedIntoToolbar(
        toolbar, QStringLiteral("ReloadLog"), false);
    EXPECT_EQ(reload->label, QStringLiteral("Reload Log"));
    EXPECT_EQ(reload->paletteLabel, QStringLiteral("Reload Log"));
    EXPECT_FALSE(reload->image.isNull());
    EXPECT_EQ(reload->view, nullptr);

    const auto search = controller->toolbarItemForItemIdentifierWillBeInsertedIntoToolbar(
        toolbar, QStringLiteral("SearchLog"), true);
    EXPECT_EQ(search->label, QStringLiteral("Search Log"));
    EXPECT_EQ(search->paletteLabel, QStringLiteral("Search Log"));
    ASSERT_NE(search->view, nullptr);
    EXPECT_TRUE(search->view->isAncestorOf(controller->searchField()));
    EXPECT_EQ(search->minSize, search->view->frameGeometry().size());
    EXPECT_EQ(search->maxSize, search->minSize);
    EXPECT_FALSE(search->action);

    const auto bare = controller->toolbarItemForItemIdentifierWillBeInsertedIntoToolbar(
        toolbar, QStringLiteral("Other"), true);
    EXPECT_TRUE(bare->label.isEmpty());
    EXPECT_FALSE(bare->action);
    EXPECT_EQ(bare->view, nullptr);

    // The placed reload button reloads.
    activate();
    journalviewer::testing::writeFile(logPath, "[1] (a) (b) c\n");
    toolbar->actionForItem(QStringLiteral("ReloadLog"))->trigger();
    EXPECT_EQ(status->text(), QStringLiteral("1 out of 1 entries shown"));

    // The new items carry a named control each; placed, they work.
    const struct {
        const char *identifier, *label;
    } added[] = {{"FollowLog", "Follow Log"},
                 {"FilterLevels", "Levels"},
                 {"IgnoreCase", "Ignore Case"},
                 {"ShowDetail", "Show Detail"},
                 {"IncludeRotated", "Include Rotated Logs"}};
    for (const auto &a : added) {
        const auto item = controller->toolbarItemForItemIdentifierWillBeInsertedIntoToolbar(
            toolbar, QString::fromUtf8(a.identifier), true);
        EXPECT_EQ(item->label, QString::fromUtf8(a.label));
        EXPECT_EQ(item->paletteLabel, item->label);
        ASSERT_NE(item->view, nullptr) << a.identifier;
        // Named for a screen reader by its label.
        auto *button = qobject_cast<QToolButton *>(item->view.data());
        EXPECT_EQ(button ? button->text() : item->view->accessibleName(), item->label);
    }
    toolbar->setItemIdentifiers(controller->toolbarAllowedItemIdentifiers(toolbar).mid(4));
    auto *followButton = window->findChild<QToolButton *>(QStringLiteral("followLogButton"));
    ASSERT_NE(followButton, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return followButton->isVisible(); })); // laid out

    QTest::mouseClick(followButton, Qt::LeftButton);
    EXPECT_TRUE(controller->isFollowing());
    auto *levels = window->findChild<QComboBox *>(QStringLiteral("levelBox"));
    ASSERT_NE(levels, nullptr);
    EXPECT_TRUE(levels->isVisible());
    EXPECT_EQ(levels->accessibleName(), QStringLiteral("Levels"));
}

TEST_F(MainControllerTest, Shortcuts) {
    activate();
    table->setFocus();
    QTest::keyClick(table, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(controller->searchField()->hasFocus());

    journalviewer::testing::writeFile(logPath, "[1] (a) (b) c\n");
    QTest::keyClick(window, Qt::Key_F5);
    EXPECT_EQ(status->text(), QStringLiteral("1 out of 1 entries shown"));
    journalviewer::testing::writeFile(logPath, kLog);
    QTest::keyClick(window, Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(status->text(), QStringLiteral("3 out of 3 entries shown"));

    table->setFocus();
    table->selectRow(2);
    table->selectionModel()->select(table->model()->index(0, 0),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QTest::keyClick(table, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("12:00:01\tinfo\tsmtp\t message accepted\n"
                             "12:00:03\twarning\tpop3\t login failed\n"));
}

// The log cut short in place under the window (a rotation by copy and truncate) while it is
// not followed: scrolling to its end reads past the cut, which is noted, and the window reads
// the log again, as it is now. Written over in place without a read past its end, the change
// is seen by the watch on the file and ends in a reload too.
TEST_F(MainControllerTest, ALogCutUnderTheWindowIsReadAgain) {
    QByteArray log;
    for (int i = 0; i < 20'000; ++i)
        log += "[10:00] (info) (smtp) line " + QByteArray::number(i) + "\n";
    journalviewer::testing::writeFile(logPath, log);
    activate();
    ASSERT_EQ(status->text(), QStringLiteral("20000 out of 20000 entries shown"));
    ASSERT_FALSE(controller->isFollowing());
    {
        QFile file(logPath);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.resize(0)); // cut in place: the same file, emptied
        ASSERT_EQ(file.write("[11:00] (info) (smtp) after the cut\n"), 36);
    }
    table->scrollToBottom();
    for (int row = 0; row < table->model()->rowCount(); row += 500)
        cell(row, 3); // what painting the rows reads
    EXPECT_TRUE(QTest::qWaitFor(
        [this] { return status->text() == QStringLiteral("1 out of 1 entries shown"); }, 10'000))
        << status->text().toStdString();
    EXPECT_EQ(cell(0, 3), QStringLiteral(" after the cut"));
    EXPECT_TRUE(platform::testing::shownAlerts().isEmpty());
}

// Errors one key away: F8 and Shift+F8 go to the next and previous error or warning among
// the shown entries, round from the other end with a note, under the search and the level
// filter; the menu has both.
TEST_F(MainControllerTest, F8GoesFromErrorToErrorAmongTheShownEntries) {
    journalviewer::testing::writeFile(logPath, "[1] (info) (smtp) a\n"    // 0
                                               "[2] (error) (smtp) b\n"   // 1
                                               "[3] (info) (pop3) c\n"    // 2
                                               "[4] (warning) (pop3) d\n" // 3
                                               "[5] (info) (smtp) e\n"    // 4
                                               "[6] ( crit) (smtp) f\n"); // 5
    activate();
    auto *note = window->findChild<QLabel *>(QStringLiteral("notetext"));
    ASSERT_NE(note, nullptr);
    auto currentMessage = [this] { return cell(table->selectionModel()->currentIndex().row(), 3); };
    auto press = [this](Qt::KeyboardModifiers modifiers) {
        table->setFocus();
        QTest::keyClick(table, Qt::Key_F8, modifiers);
    };
    const struct {
        Qt::KeyboardModifiers modifiers;
        const char *message;
        const char *note;
    } steps[] = {
        {Qt::NoModifier, " b", ""},
        {Qt::NoModifier, " d", ""},
        {Qt::NoModifier, " f", ""},
        {Qt::NoModifier, " b", "Went on from the first error or warning shown"},
        {Qt::ShiftModifier, " f", "Went back from the last error or warning shown"},
        {Qt::ShiftModifier, " d", ""},
    };
    for (const auto &step : steps) {
        press(step.modifiers);
        EXPECT_EQ(currentMessage(), QString::fromUtf8(step.message));
        EXPECT_EQ(note->isVisible() ? note->text() : QString(), QString::fromUtf8(step.note))
            << step.message;
    }
    // Under a search, among what it shows only: pop3 holds one warning, found from either side.
    controller->searchField()->setText(QStringLiteral("pop3"));
    table->selectionModel()->clearCurrentIndex();
    press(Qt::NoModifier);
    EXPECT_EQ(currentMessage(), QStringLiteral(" d"));
    press(Qt::ShiftModifier);
    EXPECT_EQ(currentMessage(), QStringLiteral(" d"));
    EXPECT_EQ(note->text(), QStringLiteral("Went back from the last error or warning shown"));
    controller->searchField()->setText(QStringLiteral("smtp a"));
    press(Qt::NoModifier);
    EXPECT_EQ(note->text(), QStringLiteral("No error or warning is shown"));
    EXPECT_TRUE(note->isVisible());

    QStringList menu;
    for (const QAction *action : window->menuBar()->actions().at(1)->menu()->actions())
        if (action->objectName().endsWith(QStringLiteral("Problem")))
            menu.append(action->text() + u'\t' + action->shortcut().toString());
    EXPECT_EQ(menu, (QStringList{QStringLiteral("&Next Error or Warning\tF8"),
                                 QStringLiteral("&Previous Error or Warning\tShift+F8")}));
}

// Include Rotated Logs (View menu and toolbar, off at first) reads the rotations before the
// log, oldest first, compressed too; the count covers all; those that cannot be read are
// counted in the status, never a sheet.
TEST_F(MainControllerTest, IncludeRotatedLogsReadsThemBeforeTheLog) {
    journalviewer::testing::writeFile(logPath + QStringLiteral(".1"),
                                      "[09:00] (info) (smtp) older\n");
    {
        gzFile out = gzopen(QFile::encodeName(logPath + QStringLiteral(".2.gz")).constData(), "wb");
        ASSERT_NE(out, nullptr);
        const QByteArray oldest = "[08:00] (error) (smtp) oldest\n";
        ASSERT_EQ(gzwrite(out, oldest.constData(), unsigned(oldest.size())), int(oldest.size()));
        ASSERT_EQ(gzclose(out), Z_OK);
    }
    journalviewer::testing::writeFile(logPath + QStringLiteral(".4.gz"), "broken");
    activate();
    EXPECT_EQ(status->text(), QStringLiteral("3 out of 3 entries shown"));
    EXPECT_FALSE(controller->includeRotatedAction()->isChecked());

    controller->includeRotatedAction()->trigger();
    EXPECT_EQ(status->text(), QStringLiteral("5 out of 5 entries shown"));
    EXPECT_EQ(cell(0, 3), QStringLiteral(" oldest"));
    EXPECT_EQ(cell(1, 3), QStringLiteral(" older"));
    EXPECT_EQ(cell(2, 3), QStringLiteral(" message accepted"));
    auto *skipped = window->findChild<QLabel *>(QStringLiteral("skippedtext"));
    EXPECT_EQ(skipped->text(), QStringLiteral("1 line not in the log format, 2 rotated logs "
                                              "missing or unreadable"));
    EXPECT_TRUE(platform::testing::shownAlerts().isEmpty());

    controller->includeRotatedAction()->trigger();
    EXPECT_EQ(status->text(), QStringLiteral("3 out of 3 entries shown"));
    EXPECT_EQ(skipped->text(), QStringLiteral("1 line not in the log format"));
}

// Leaving as every desktop program does: the File menu holds Reload, Close Window (Ctrl+W)
// and Quit (Ctrl+Q); Ctrl+W closes the window, Ctrl+Q ends the running event loop.
TEST_F(MainControllerTest, FileMenuClosesAndQuitsFromTheKeyboard) {
    activate();
    QMenuBar *menus = window->menuBar();
    ASSERT_FALSE(menus->actions().isEmpty());
    QMenu *file = menus->actions().first()->menu();
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(menus->actions().first()->text(), QStringLiteral("&File"));
    QStringList items;
    for (const QAction *action : file->actions())
        items.append(action->isSeparator()
                         ? QStringLiteral("-")
                         : action->text() + u'\t' + action->shortcut().toString());
    EXPECT_EQ(items, (QStringList{QStringLiteral("&Reload Log\tF5"), QStringLiteral("-"),
                                  QStringLiteral("&Close Window\tCtrl+W"),
                                  QStringLiteral("&Quit\tCtrl+Q")}));

    table->setFocus();
    QTest::keyClick(table, Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(window->isVisible());

    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    controller->searchField()->setFocus();
    // Ctrl+Q from the search field, in a running event loop: the loop ends.
    QTimer::singleShot(0, controller->searchField(), [this] {
        QTest::keyClick(controller->searchField(), Qt::Key_Q, Qt::ControlModifier);
    });
    bool ended = false;
    QTimer::singleShot(10'000, [] { QCoreApplication::exit(1); }); // a deadline, not a pause
    ended = QCoreApplication::exec() == 0;
    EXPECT_TRUE(ended);
}

// Following pauses while the user reads older lines above the newest: appended lines are
// taken and counted, the view stays, and the status says following is paused; back at the
// end, the table follows again.
TEST_F(MainControllerTest, FollowPausesWhileScrolledUp) {
    QByteArray log;
    for (int i = 0; i < 300; ++i)
        log += "[10:00:" + QByteArray::number(i) + "] (info) (smtp) line " + QByteArray::number(i) +
               "\n";
    journalviewer::testing::writeFile(logPath, log);
    activate();
    auto *followText = window->findChild<QLabel *>(QStringLiteral("followtext"));
    ASSERT_NE(followText, nullptr);
    QScrollBar *scroll = table->verticalScrollBar();
    controller->setFollowing(true);
    ASSERT_GT(scroll->maximum(), 0);
    EXPECT_EQ(scroll->value(), scroll->maximum());
    EXPECT_FALSE(followText->isVisible());
    EXPECT_FALSE(controller->isFollowPaused());

    auto append = [this](int from, int count) {
        QFile file(logPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append));
        for (int i = from; i < from + count; ++i)
            file.write("[11:00:00] (info) (smtp) new " + QByteArray::number(i) + "\n");
    };
    // The user goes up to read: Ctrl+Home, as from the keyboard.
    table->setFocus();
    QTest::keyClick(table, Qt::Key_Home, Qt::ControlModifier);
    ASSERT_EQ(scroll->value(), 0);
    EXPECT_TRUE(controller->isFollowPaused());
    EXPECT_TRUE(followText->isVisible());
    EXPECT_EQ(followText->text(), QStringLiteral("Following paused: scroll to the end to resume"));
    append(0, 50);
    controller->followLog();
    EXPECT_EQ(status->text(), QStringLiteral("350 out of 350 entries shown"));
    EXPECT_EQ(scroll->value(), 0); // the first row the user reads is still in view
    EXPECT_EQ(table->rowAt(0), 0);
    EXPECT_TRUE(followText->isVisible());

    // Back at the end: following resumes, and new lines keep the newest row in view.
    QTest::keyClick(table, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(scroll->value(), scroll->maximum());
    EXPECT_FALSE(followText->isVisible());
    append(50, 50);
    controller->followLog();
    EXPECT_EQ(status->text(), QStringLiteral("400 out of 400 entries shown"));
    EXPECT_EQ(scroll->value(), scroll->maximum());
    EXPECT_EQ(table->rowAt(table->viewport()->height() - 1), 399);
    EXPECT_FALSE(controller->isFollowPaused());

    // Off: nothing is paused, and the text goes.
    table->verticalScrollBar()->setValue(0);
    controller->setFollowing(false);
    EXPECT_FALSE(followText->isVisible());
}

// The process's address space now, from the kernel's own accounting.
rlim_t addressSpaceInUse() {
    QFile status(QStringLiteral("/proc/self/status"));
    EXPECT_TRUE(status.open(QIODevice::ReadOnly));
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmSize:"))
            return rlim_t(line.mid(7).trimmed().split(' ').first().toULongLong()) * 1024;
    ADD_FAILURE() << "no VmSize";
    return 0;
}

TEST_F(MainControllerTest, AReadRefusedMemoryAfterTheOpenKeepsTheEntries) {
    activate();
    controller->searchField()->setText(QStringLiteral("smtp"));
    ASSERT_EQ(status->text(), QStringLiteral("2 out of 3 entries shown"));
    // A new log in its place (rotated) opens, but the system refuses the address space and
    // the memory for its text.
    {
        const QString next = dir.filePath(QStringLiteral("next.log"));
        QFile file(next);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_TRUE(file.resize(qint64(512) << 20));
        ASSERT_EQ(
            ::rename(QFile::encodeName(next).constData(), QFile::encodeName(logPath).constData()),
            0);
    }
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &old), 0);
    const struct rlimit tight = {addressSpaceInUse() + (rlim_t(64) << 20), old.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
    controller->reloadData();
    ASSERT_EQ(setrlimit(RLIMIT_AS, &old), 0);
    EXPECT_EQ(recorder->texts.last(), kFailedStatus);
    EXPECT_EQ(bar->value(), 100);
    ASSERT_EQ(platform::testing::shownAlerts().size(), 1);
    EXPECT_EQ(platform::testing::shownAlerts().first().title, kErrorTitle);
    EXPECT_EQ(status->text(), QStringLiteral("2 out of 3 entries shown"));
    EXPECT_EQ(cell(0, 3), QStringLiteral(" message accepted"));
    EXPECT_EQ(cell(1, 3), QStringLiteral(" connection lost"));
}

// What a cell shows is what a search finds: bytes that are not UTF-8 show as U+FFFD and are
// found by it, and a byte-order mark inside a value shows where it is matched.
TEST_F(MainControllerTest, SearchFindsWhatTheCellsShow) {
    journalviewer::testing::writeFile(logPath, "[1] (a) (b) caf\xFF bad\n"
                                               "[2] (a) (b) real \xEF\xBF\xBD mark\n"
                                               "[3] (a) (\xEF\xBB\xBFsmtp) bom\n"
                                               "[4] (a) (b) cut \xC3\n"
                                               "[5] (a) (b) plain\n");
    activate();
    EXPECT_EQ(cell(0, 3), QStringLiteral(" caf\uFFFD bad"));
    EXPECT_EQ(cell(1, 3), QStringLiteral(" real \uFFFD mark"));
    EXPECT_EQ(cell(2, 2), QStringLiteral("\uFEFFsmtp"));
    EXPECT_EQ(cell(3, 3), QStringLiteral(" cut \uFFFD"));
    const struct {
        QString search;
        QStringList messages;
    } cases[] = {
        {QStringLiteral("\uFFFD"),
         {QStringLiteral(" caf\uFFFD bad"), QStringLiteral(" real \uFFFD mark"),
          QStringLiteral(" cut \uFFFD")}},
        {QStringLiteral("f\uFFFD b"), {QStringLiteral(" caf\uFFFD bad")}},
        {QStringLiteral("\uFFFD ma a"), {QStringLiteral(" real \uFFFD mark")}},
        {QStringLiteral("t \uFFFD"), {QStringLiteral(" cut \uFFFD")}},
        {QStringLiteral("\uFEFFsmtp"), {QStringLiteral(" bom")}},
        {QStringLiteral("\uFEFF"), {QStringLiteral(" bom")}},
    };
    for (const auto &c : cases) {
        controller->searchField()->setText(c.search);
        QStringList shown;
        for (int row = 0; row < table->model()->rowCount(); ++row)
            shown.append(cell(row, 3));
        EXPECT_EQ(shown, c.messages) << c.search.toStdString();
    }
}

// With every new feature at its default, the window shows what it always showed: the same
// texts in the same order, the same counts and rows, the same toolbar, no follow, a
// case-sensitive search over every level, no detail pane.
TEST_F(MainControllerTest, DefaultsKeepTheDocumentedWindow) {
    activate();
    EXPECT_EQ(recorder->texts, (QStringList{kReadingStatus, kParsingStatus, kCompleteStatus}));
    EXPECT_EQ(status->text(), QStringLiteral("3 out of 3 entries shown"));
    EXPECT_EQ(
        controller->toolbar()->itemIdentifiers(),
        (QStringList{QStringLiteral("ReloadLog"), platform::kToolbarFlexibleSpaceItemIdentifier,
                     QStringLiteral("SearchLog")}));
    EXPECT_FALSE(controller->isFollowing());
    EXPECT_FALSE(controller->followAction()->isChecked());
    // Not followed: nothing watches for new lines.
    EXPECT_EQ(window->findChild<QFileSystemWatcher *>(QStringLiteral("followWatch")), nullptr);
    EXPECT_FALSE(controller->ignoreCaseAction()->isChecked());
    EXPECT_TRUE(controller->levelActions().first()->isChecked());
    EXPECT_FALSE(window->findChild<QPlainTextEdit *>(QStringLiteral("detailview"))->isVisible());
    EXPECT_TRUE(table->model()
                    ->index(0, 0)
                    .data(LogTableModel::kHighlightRole)
                    .value<TextRanges>()
                    .isEmpty());
    controller->searchField()->setText(QStringLiteral("Error"));
    EXPECT_EQ(status->text(), QStringLiteral("0 out of 3 entries shown"));
    controller->searchField()->setText(QStringLiteral("smtp"));
    EXPECT_EQ(status->text(), QStringLiteral("2 out of 3 entries shown"));
    EXPECT_EQ(cell(1, 3), QStringLiteral(" connection lost"));
    // A grown log shows only after a reload, which reads it whole with its texts.
    journalviewer::testing::writeFile(logPath, kLog + "[12:00:04] (info) (smtp) later\n");
    recorder->texts.clear();
    controller->reloadData();
    EXPECT_EQ(recorder->texts.first(), kReadingStatus);
    EXPECT_EQ(status->text(), QStringLiteral("3 out of 4 entries shown"));
}

// Follow: lines appended in pieces show as their line feeds come, under the search, with the
// count text true, the table at its newest row, and the same texts and rows a full reload of
// the same file gives; a truncated or replaced log is read again whole.
TEST_F(MainControllerTest, FollowShowsAppendedLines) {
    activate();
    controller->searchField()->setText(QStringLiteral("smtp"));
    QTest::keyClick(window, Qt::Key_T, Qt::ControlModifier);
    ASSERT_TRUE(controller->isFollowing());
    auto *levelText = window->findChild<QLabel *>(QStringLiteral("leveltext"));
    auto append = [this](const QByteArray &bytes) {
        QFile file(logPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append));
        ASSERT_EQ(file.write(bytes), bytes.size());
    };
    auto waitForStatus = [this](const QString &text) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return status->text() == text; }, 10'000))
            << status->text().toStdString() << " instead of " << text.toStdString();
    };
    // Pieces: a line and its CR LF split across writes. Each is taken at once (as the
    // file's change notice would), and the unfinished line waits.
    const QByteArray pieces[] = {"[12:00:04] (error) (sm", "tp) relay refused\r", "\n",
                                 "[12:00:05] (info) (pop3) quiet\n[12:00:06] (warn",
                                 "ing) (smtp) slow\r\n"};
    const char *const counts[] = {"2 out of 3 entries shown", "2 out of 3 entries shown",
                                  "3 out of 4 entries shown", "3 out of 5 entries shown",
                                  "4 out of 6 entries shown"};
    for (int i = 0; i < 5; ++i) {
        append(pieces[i]);
        controller->followLog();
        EXPECT_EQ(status->text(), QString::fromUtf8(counts[i])) << i;
    }
    EXPECT_EQ(cell(2, 3), QStringLiteral(" relay refused"));
    EXPECT_EQ(levelText->text(), QStringLiteral("2 errors, 1 warning"));
    EXPECT_EQ(table->verticalScrollBar()->value(), table->verticalScrollBar()->maximum());

    // The file's change notice alone brings a new line.
    append("[12:00:07] (info) (smtp) by notice\n");
    waitForStatus(QStringLiteral("5 out of 7 entries shown"));
    EXPECT_EQ(cell(4, 3), QStringLiteral(" by notice"));

    // The same file reloaded whole: the same texts and rows.
    QStringList followed;
    for (int row = 0; row < table->model()->rowCount(); ++row)
        for (int column = 0; column < 4; ++column)
            followed.append(cell(row, column));
    const QString followedLevels = levelText->text();
    controller->reloadData();
    EXPECT_EQ(status->text(), QStringLiteral("5 out of 7 entries shown"));
    EXPECT_EQ(levelText->text(), followedLevels);
    QStringList reloaded;
    for (int row = 0; row < table->model()->rowCount(); ++row)
        for (int column = 0; column < 4; ++column)
            reloaded.append(cell(row, column));
    EXPECT_EQ(reloaded, followed);

    // Truncated (rotation by copy and truncate): read again from its start.
    journalviewer::testing::writeFile(logPath, "[13:00:00] (info) (smtp) fresh\n");
    waitForStatus(QStringLiteral("1 out of 1 entries shown"));
    // Replaced by a new file (rotation by rename): the new file is read and followed.
    const QString next = dir.filePath(QStringLiteral("next.log"));
    journalviewer::testing::writeFile(next, kLog);
    ASSERT_EQ(::rename(QFile::encodeName(next).constData(), QFile::encodeName(logPath).constData()),
              0);
    waitForStatus(QStringLiteral("2 out of 3 entries shown"));
    append("[13:00:01] (info) (smtp) after rotation\n");
    waitForStatus(QStringLiteral("3 out of 4 entries shown"));

    // A missing log is waited for, without a sheet at each change of its folder; when it
    // comes, it is read whole.
    ASSERT_TRUE(QFile::remove(logPath));
    const QString other = dir.filePath(QStringLiteral("other.log"));
    journalviewer::testing::writeFile(other, "x\n");
    controller->followLog();
    EXPECT_EQ(status->text(), QStringLiteral("3 out of 4 entries shown"));
    EXPECT_TRUE(platform::testing::shownAlerts().isEmpty());
    journalviewer::testing::writeFile(logPath, "[14:00:00] (info) (smtp) back\n");
    waitForStatus(QStringLiteral("1 out of 1 entries shown"));

    // Off: the file is no longer watched.
    QTest::keyClick(window, Qt::Key_T, Qt::ControlModifier);
    EXPECT_FALSE(controller->isFollowing());
    EXPECT_EQ(window->findChild<QFileSystemWatcher *>(QStringLiteral("followWatch")), nullptr);
}

// Levels at a glance and the level filter, with the search and from the keyboard; lines
// that are not entries are counted in the status.
TEST_F(MainControllerTest, LevelCountsFilterAndSkippedLines) {
    journalviewer::testing::writeFile(logPath, kLog + "[12:00:04] (ERROR) (pop3) gone\n[]\n");
    activate();
    auto *levelText = window->findChild<QLabel *>(QStringLiteral("leveltext"));
    auto *skipped = window->findChild<QLabel *>(QStringLiteral("skippedtext"));
    EXPECT_EQ(status->text(), QStringLiteral("4 out of 4 entries shown"));
    EXPECT_EQ(levelText->text(), QStringLiteral("2 errors, 1 warning"));
    EXPECT_EQ(skipped->text(), QStringLiteral("2 lines not in the log format"));
    EXPECT_TRUE(skipped->isVisible());
    const struct {
        Qt::Key key;
        const char *search, *count, *levels;
    } steps[] = {
        {Qt::Key_2, "", "3 out of 4 entries shown", "2 errors, 1 warning"},
        {Qt::Key_3, "", "2 out of 4 entries shown", "2 errors, 0 warnings"},
        {Qt::Key_3, "pop3", "1 out of 4 entries shown", "1 error, 0 warnings"},
        {Qt::Key_2, "pop3", "2 out of 4 entries shown", "1 error, 1 warning"},
        {Qt::Key_1, "smtp", "2 out of 4 entries shown", "1 error, 0 warnings"},
    };
    for (const auto &step : steps) {
        QTest::keyClick(window, step.key, Qt::ControlModifier);
        controller->searchField()->setText(QString::fromUtf8(step.search));
        EXPECT_EQ(status->text(), QString::fromUtf8(step.count)) << step.search;
        EXPECT_EQ(levelText->text(), QString::fromUtf8(step.levels)) << step.search;
    }
    // The rows shown under "errors only" are exactly the error entries.
    controller->searchField()->clear();
    controller->setLevelFilter(LevelFilter::Errors);
    EXPECT_EQ(cell(0, 1), QStringLiteral("error"));
    EXPECT_EQ(cell(1, 1), QStringLiteral("ERROR"));
    EXPECT_EQ(window->findChild<QComboBox *>(QStringLiteral("levelBox"))->currentIndex(), 2);
    // A level with blanks before its word counts, and filters, as the word it shows.
    journalviewer::testing::writeFile(logPath, "[1] ( error) (smtp) a\n[2] (\twarning) (smtp) b\n"
                                               "[3] (info) (smtp) c\n");
    controller->reloadData();
    EXPECT_EQ(status->text(), QStringLiteral("1 out of 3 entries shown"));
    EXPECT_EQ(cell(0, 3), QStringLiteral(" a"));
    controller->setLevelFilter(LevelFilter::All);
    EXPECT_EQ(levelText->text(), QStringLiteral("1 error, 1 warning"));
    // A log whose every line is an entry says nothing of skipped lines.
    journalviewer::testing::writeFile(logPath, "[1] (a) (b) c\n");
    controller->reloadData();
    EXPECT_TRUE(skipped->text().isEmpty());
    EXPECT_FALSE(skipped->isVisible());
}

TEST_F(MainControllerTest, IgnoreCaseToggle) {
    activate();
    controller->searchField()->setText(QStringLiteral("SMTP Lost"));
    EXPECT_EQ(status->text(), QStringLiteral("0 out of 3 entries shown"));
    QTest::keyClick(window, Qt::Key_I, Qt::ControlModifier);
    EXPECT_TRUE(controller->ignoreCaseAction()->isChecked());
    EXPECT_EQ(status->text(), QStringLiteral("1 out of 3 entries shown"));
    EXPECT_EQ(table->model()->index(0, 3).data(LogTableModel::kHighlightRole).value<TextRanges>(),
              (TextRanges{{12, 4}}));
    QTest::keyClick(window, Qt::Key_I, Qt::ControlModifier);
    EXPECT_EQ(status->text(), QStringLiteral("0 out of 3 entries shown"));
}

// Why it matched: the ranges of the terms in each shown cell.
TEST_F(MainControllerTest, HighlightRangesInShownCells) {
    activate();
    controller->searchField()->setText(QStringLiteral("smtp on 12:00"));
    ASSERT_EQ(status->text(), QStringLiteral("1 out of 3 entries shown"));
    auto ranges = [this](int column) {
        return table->model()
            ->index(0, column)
            .data(LogTableModel::kHighlightRole)
            .value<TextRanges>();
    };
    EXPECT_EQ(ranges(0), (TextRanges{{0, 5}}));         // 12:00:02
    EXPECT_EQ(ranges(1), TextRanges{});                 // error
    EXPECT_EQ(ranges(2), (TextRanges{{0, 4}}));         // smtp
    EXPECT_EQ(ranges(3), (TextRanges{{2, 2}, {9, 2}})); // " connection lost"
    // Painting a highlighted row works through the delegate.
    table->viewport()->repaint();
}

// The whole entry: the detail pane shows the four values of the selected row whole, the
// message's tool tip shows it whole, as plain text.
TEST_F(MainControllerTest, DetailPaneAndToolTip) {
    const QByteArray longMessage = " <b>" + QByteArray(3000, 'm') + "</b> end";
    journalviewer::testing::writeFile(logPath,
                                      kLog + "[12:00:04] (info) (queue)" + longMessage + "\n");
    activate();
    auto *detail = window->findChild<QPlainTextEdit *>(QStringLiteral("detailview"));
    EXPECT_EQ(cell(3, 3).size(), 2001); // the cell is cut
    QTest::keyClick(window, Qt::Key_D, Qt::ControlModifier);
    EXPECT_TRUE(detail->isVisible());
    table->setFocus();
    table->selectRow(3);
    const QString shown = detail->toPlainText();
    EXPECT_EQ(shown, QStringLiteral("Time: 12:00:04\nLevel: info\nComponent: queue\nMessage: ") +
                         QString::fromLatin1(longMessage));
    const QString tip = table->model()->index(3, 3).data(Qt::ToolTipRole).toString();
    EXPECT_TRUE(tip.contains(QString::fromLatin1(QByteArray(3000, 'm'))));
    EXPECT_TRUE(tip.contains(QStringLiteral("&lt;b&gt;"))); // shown as typed, never as markup
    EXPECT_TRUE(table->model()->index(3, 0).data(Qt::ToolTipRole).isNull());
    table->selectRow(1);
    EXPECT_TRUE(detail->toPlainText().startsWith(QStringLiteral("Time: 12:00:02\nLevel: error")));
    QTest::keyClick(window, Qt::Key_D, Qt::ControlModifier);
    EXPECT_FALSE(detail->isVisible());
}

// Following a log that was never read: nothing happens (and no sheet) until it appears.
TEST_F(MainControllerTest, FollowWaitsForAMissingLog) {
    QFile::remove(logPath);
    activate();
    ASSERT_EQ(platform::testing::shownAlerts().size(), 1);
    controller->setFollowing(true);
    journalviewer::testing::writeFile(dir.filePath(QStringLiteral("neighbour.log")), "x\n");
    controller->followLog();
    EXPECT_EQ(platform::testing::shownAlerts().size(), 1);
    EXPECT_EQ(status->text(), QStringLiteral("0 out of 0 entries shown"));
    journalviewer::testing::writeFile(logPath, kLog);
    EXPECT_TRUE(QTest::qWaitFor(
        [this] { return status->text() == QStringLiteral("3 out of 3 entries shown"); }, 10'000));
    EXPECT_EQ(platform::testing::shownAlerts().size(), 1);
}

} // namespace

// WCAG contrast ratio of two colours, from their relative luminance.
static double contrastRatio(const QColor &a, const QColor &b) {
    auto lum = [](const QColor &c) {
        auto lin = [](double v) {
            return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
    };
    const double x = lum(a), y = lum(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

static QPalette darkPalette() {
    QPalette p;
    p.setColor(QPalette::Window, QColor(0x31, 0x36, 0x3b));
    p.setColor(QPalette::WindowText, QColor(0xef, 0xf0, 0xf1));
    p.setColor(QPalette::Base, QColor(0x1b, 0x1e, 0x20));
    p.setColor(QPalette::AlternateBase, QColor(0x2c, 0x30, 0x34));
    p.setColor(QPalette::Text, QColor(0xef, 0xf0, 0xf1));
    return p;
}

// The level colours as the table gets them, in a light and a dark palette (and a light one
// whose alternate rows are darker), keep 4.5:1 against both row backgrounds, and follow the
// palette: light text on the dark rows, dark on the light ones.
TEST_F(MainControllerTest, LevelColoursKeepTheirContrastInLightAndDarkPalettes) {
    journalviewer::testing::writeFile(logPath, "[1] (error) (a) e\n[2] (warning) (a) w\n"
                                               "[3] (debug) (a) d\n[4] (info) (a) i\n");
    activate();
    ASSERT_EQ(table->model()->rowCount(), 4);
    QPalette light = QApplication::style()->standardPalette();
    QPalette greyRows = light;
    greyRows.setColor(QPalette::AlternateBase, QColor(0xdc, 0xdc, 0xdc));
    for (const auto &[name, palette] : {std::pair{"light", light}, std::pair{"grey rows", greyRows},
                                        std::pair{"dark", darkPalette()}}) {
        table->setPalette(palette);
        const QColor base = table->palette().color(QPalette::Base);
        const QColor alternate = table->palette().color(QPalette::AlternateBase);
        const bool dark = base.lightnessF() < 0.5;
        for (int row = 0; row < 3; ++row) {
            const QVariant brush = table->model()->index(row, 3).data(Qt::ForegroundRole);
            ASSERT_TRUE(brush.canConvert<QBrush>()) << name << row;
            const QColor colour = brush.value<QBrush>().color();
            EXPECT_GE(contrastRatio(colour, base), 4.5)
                << name << row << colour.name().toStdString();
            EXPECT_GE(contrastRatio(colour, alternate), 4.5)
                << name << row << colour.name().toStdString();
            EXPECT_EQ(colour.lightnessF() > base.lightnessF(), dark) << name << row;
        }
        const QColor error =
            table->model()->index(0, 0).data(Qt::ForegroundRole).value<QBrush>().color();
        EXPECT_GT(error.red(), error.green() + 40) << name << " errors stay red";
        EXPECT_FALSE(table->model()->index(3, 0).data(Qt::ForegroundRole).isValid());
    }
}

// At the window's smallest width the search field stays in the toolbar (never in the
// overflow menu), with its label, however many items the user placed before and after it;
// Ctrl+F then shows what is typed.
TEST_F(MainControllerTest, SearchFieldStaysVisibleAtTheMinimumWidth) {
    activate();
    auto *toolbar = controller->toolbar();
    const QStringList many = {QStringLiteral("ReloadLog"),
                              QStringLiteral("FollowLog"),
                              platform::kToolbarSeparatorItemIdentifier,
                              QStringLiteral("FilterLevels"),
                              QStringLiteral("IgnoreCase"),
                              platform::kToolbarSpaceItemIdentifier,
                              QStringLiteral("ShowDetail"),
                              platform::kToolbarFlexibleSpaceItemIdentifier};
    const QList<QStringList> arrangements = {
        controller->toolbarDefaultItemIdentifiers(toolbar),
        many + QStringList{QStringLiteral("SearchLog")},
        QStringList{QStringLiteral("ReloadLog"), QStringLiteral("FollowLog"),
                    QStringLiteral("SearchLog")} +
            many.mid(1) + QStringList{platform::kToolbarCustomizeToolbarItemIdentifier}};
    for (const QStringList &arrangement : arrangements) {
        toolbar->setItemIdentifiers(arrangement);
        QCoreApplication::sendPostedEvents();
        window->layout()->activate();
        window->resize(1, 400); // held at the window's minimum
        ASSERT_EQ(window->width(), window->minimumWidth()) << arrangement.join(u' ').toStdString();
        ASSERT_GT(window->width(), 1);
        QCoreApplication::sendPostedEvents();
        toolbar->layout()->activate();
        QLineEdit *field = controller->searchField();
        ASSERT_TRUE(QTest::qWaitFor([&] { return field->isVisible(); }))
            << arrangement.join(u' ').toStdString();
        const QRect inToolbar(field->mapTo(toolbar, QPoint(0, 0)), field->size());
        EXPECT_TRUE(toolbar->rect().contains(inToolbar)) << arrangement.join(u' ').toStdString();
        auto *label = toolbar->findChild<QLabel *>(QStringLiteral("SearchLogLabel"));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), QStringLiteral("&Search Log")); // shown as "Search Log"
        EXPECT_TRUE(label->isVisible());
        table->setFocus();
        QTest::keyClick(window, Qt::Key_S, Qt::AltModifier);
        EXPECT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); })) << "Alt+S";
        EXPECT_EQ(label->buddy(), field);

        table->setFocus();
        field->clear();
        QTest::keyClick(window, Qt::Key_F, Qt::ControlModifier);
        EXPECT_TRUE(field->hasFocus());
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("smtp"));
        EXPECT_EQ(field->text(), QStringLiteral("smtp"));
        EXPECT_EQ(status->text(), QStringLiteral("2 out of 3 entries shown"));
    }
    controller->searchField()->clear();
}

// The bar shows only while a load runs, with the load's texts and values; after a load, a
// failed one too, it is hidden and the status line keeps its place.
TEST_F(MainControllerTest, ProgressBarShowsOnlyDuringALoad) {
    EXPECT_FALSE(bar->isVisible());
    struct Seen {
        QString text;
        bool barVisible;
        int value;
        bool operator==(const Seen &) const = default;
    };
    QList<Seen> seen;
    QRect barWhileLoading;
    class Watcher : public QObject {
    public:
        std::function<void()> onPaint;
        bool eventFilter(QObject *, QEvent *event) override {
            if (event->type() == QEvent::Paint)
                onPaint();
            return false;
        }
    } watcher;
    watcher.onPaint = [&] {
        const Seen now{status->text(), bar->isVisible(), bar->value()};
        if (bar->isVisible())
            barWhileLoading = bar->geometry();
        if (seen.isEmpty() || !(seen.last() == now))
            seen.append(now);
    };
    status->installEventFilter(&watcher);
    const QRect barBefore = bar->geometry();
    EXPECT_FALSE(barBefore.isEmpty()); // its place is kept while it is hidden
    activate();
    ASSERT_GE(seen.size(), 3);
    EXPECT_EQ(seen.at(0), (Seen{kReadingStatus, true, 0}));
    EXPECT_EQ(seen.at(1), (Seen{kParsingStatus, true, 10}));
    EXPECT_EQ(seen.at(2), (Seen{kCompleteStatus, true, 0}));
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(barWhileLoading, barBefore);

    seen.clear();
    QFile::remove(logPath);
    controller->reloadData();
    ASSERT_GE(seen.size(), 2);
    EXPECT_EQ(seen.at(1), (Seen{kFailedStatus, true, 100}));
    EXPECT_FALSE(bar->isVisible());
    status->removeEventFilter(&watcher);
}

// The time column holds its time stamps whole, bold ones too, in the table's font, and
// widens when that font grows.
TEST_F(MainControllerTest, TimeColumnFitsItsText) {
    journalviewer::testing::writeFile(logPath, "[2026-12-12 22:31:57.123456 +01:00] (error) (a) e\n"
                                               "[1] (info) (a) i\n");
    activate();
    auto fits = [&] {
        QStyleOptionViewItem option;
        option.initFrom(table);
        option.font = table->font();
        const QModelIndex stamp = table->model()->index(0, 0);
        return table->itemDelegate()->sizeHint(option, stamp).width() <=
               controller->timeColumnWidth();
    };
    EXPECT_TRUE(fits());
    const int before = controller->timeColumnWidth();
    QFont bigger = table->font();
    bigger.setPointSizeF(bigger.pointSizeF() * 2);
    table->setFont(bigger);
    EXPECT_GT(controller->timeColumnWidth(), before);
    EXPECT_TRUE(fits());
}
