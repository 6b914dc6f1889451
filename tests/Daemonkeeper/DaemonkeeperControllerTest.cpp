// Daemonkeeper's controller on the offscreen platform with the runner double: what it
// runs, what it shows, what it leaves.
#include "FakeRunnerBackend.h"
#include "FileSupport.h"
#include "MainController.h"
#include "MainWindow.h"
#include "MessageBoxes.h"
#include "QuitSupport.h"
#include "Translations.h"
#include "WindowSupport.h"
#include "daemonkeeper/ui_MainWindow.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace daemonkeeper {
namespace {

using namespace Qt::StringLiterals;
using testsupport::RecordedRun;

const QString kCtl = u"/usr/local/bin/tarnwickctl"_s;
const QString kDomains = u"/usr/local/etc/tarnwick/domains.conf"_s;
const QString kCat = u"/bin/cat"_s;
const QString kTest = u"/usr/bin/test"_s;
const QString kInstall = u"/usr/bin/install"_s;
const QStringList kCopyArgs{u"-Rf"_s, u"/usr/local/etc/tarnwick/Tarnwick"_s,
                            u"/Library/StartupItems/"_s};
const QStringList kRemoveArgs{u"-Rf"_s, u"/Library/StartupItems/Tarnwick"_s};
const QString kInitialStatus = u"Tarnwick status not known yet"_s;

const platform::testing::ShownAlert kAuthError{
    u"Authorization Error"_s, u"Could not authorize user!"_s, {u"Ok"_s}, {}};

platform::testing::ShownAlert sheet(QLatin1StringView title, QLatin1StringView message) {
    return {QString(title), QString(message), {u"Ok"_s}, {}};
}

class DaemonkeeperControllerTest : public ::testing::Test {
protected:
    DaemonkeeperControllerTest() {
        platform::installTranslations(u"Daemonkeeper"_s); // as the program starts
        platform::testing::clearShownAlerts();
        platform::testing::setPanelAnswers({});
        startup = {scratch.filePath(u"source"_s), scratch.filePath(u"StartupItems/Tarnwick"_s)};
        QDir(scratch.path()).mkpath(u"StartupItems"_s);
    }

    void create() {
        controller = std::make_unique<MainController>(window, *fake.runner, startup);
        tester = std::make_unique<QAbstractItemModelTester>(
            &controller->tableModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        controller->awakeFromNib();
        window.show();
    }

    // Creates the controller and reads a domains file with this content.
    void createAndLoad(const QByteArray &file) {
        create();
        fake.state->scriptOutput(kCat, {kDomains}, file);
        controller->windowDidBecomeMain();
        ASSERT_TRUE(controller->domainsLoaded());
        fake.state->runs.clear();
        platform::testing::clearShownAlerts();
    }

    // What a save installs from its temporary file ("install -T TEMP LIVE"): filled in by
    // the install run.
    const QByteArray &captureStaged() {
        fake.state->onRun = [this](const RecordedRun &run) {
            if (run.tool == kInstall)
                stagedContents = testsupport::readBytes(run.arguments.value(1));
        };
        return stagedContents;
    }

    // Every install run (whose temporary name cannot be known before) gets this outcome.
    void scriptInstall(const common::RunResult &outcome) {
        fake.state->onRun = [this, outcome](const RecordedRun &run) {
            if (run.tool == kInstall)
                fake.state->script(run.tool, run.arguments, outcome);
        };
    }

    // Replaces whatever was scripted for this run.
    void rescript(const QString &tool, const QStringList &arguments, common::RunResult outcome) {
        fake.state->scripted.erase(testsupport::FakeRunnerState::key(tool, arguments));
        fake.state->script(tool, arguments, std::move(outcome));
    }

    Ui::MainWindow &ui() { return window.ui(); }
    QStringList tableRows() const {
        QStringList rows;
        const auto &model = controller->tableModel();
        for (int row = 0; row < model.rowCount(); ++row)
            rows.append(model.index(row, 0).data().toString());
        return rows;
    }
    const auto &alerts() { return platform::testing::shownAlerts(); }
    void pressDelete() { testsupport::pressDelete(ui().domaintable); }
    // The first activation through the platform, which shows a sheet here.
    void activateAndWaitForSheet() {
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitFor([this] { return !alerts().isEmpty(); }));
    }
    // "Ok" on every open sheet; the focus is back on the main window.
    void dismissSheets() { testsupport::dismissSheets(window); }
    // The user goes to another window and comes back to the main window.
    void returnFromElsewhere() { testsupport::returnFromElsewhere(window, elsewhere); }
    void expectDisplay(const QString &label, bool startEnabled, bool stopEnabled) {
        EXPECT_EQ(ui().statusLabel->text(), label);
        EXPECT_EQ(ui().startButton->isEnabled(), startEnabled);
        EXPECT_EQ(ui().stopButton->isEnabled(), stopEnabled);
    }

    QTemporaryDir scratch;
    QByteArray stagedContents;
    StartupItemPaths startup;
    testsupport::FakeRunner fake;
    MainWindow window;
    QWidget elsewhere;
    std::unique_ptr<MainController> controller;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

// --- service control and status ---

TEST_F(DaemonkeeperControllerTest, StartRunsStartThenStatusAndShowsRunning) {
    createAndLoad("");
    fake.state->scriptOutput(kCtl, {u"status"_s},
                             "checking\ntarnwick is running under process 7\n");
    ui().startButton->click();
    EXPECT_EQ(fake.state->runs,
              (QList<RecordedRun>{{kCtl, {u"start"_s}, true}, {kCtl, {u"status"_s}, true}}));
    expectDisplay(u"Tarnwick is running"_s, false, true);
    EXPECT_TRUE(alerts().isEmpty());
}

TEST_F(DaemonkeeperControllerTest, StopRunsStopThenStatusAndShowsNotRunning) {
    createAndLoad("");
    fake.state->scriptOutput(kCtl, {u"status"_s}, "tarnwick is not running\n");
    ui().stopButton->click();
    EXPECT_EQ(fake.state->runs,
              (QList<RecordedRun>{{kCtl, {u"stop"_s}, true}, {kCtl, {u"status"_s}, true}}));
    expectDisplay(u"Tarnwick is NOT running"_s, true, false);
}

// A start or stop that the control tool refuses (it ran, but failed) still refreshes the
// status, and then says so on a sheet that carries what the tool wrote on its standard
// error, the command, its exit status and what the tool printed.
TEST_F(DaemonkeeperControllerTest, RefusedStartOrStopShowsTheToolsOutput) {
    struct Case {
        QString command;
        QByteArray output;
        int exitStatus;
        QLatin1StringView message;
        QString details;
        QByteArray errorOutput = {};
    };
    const Case cases[] = {
        {u"start"_s, "tarnwick: cannot bind port 25 <b>\n", 1, "Tarnwick could not be started!"_L1,
         u"Command: /usr/local/bin/tarnwickctl start\nExit status: 1\n\n"
         "Output of the control tool:\ntarnwick: cannot bind port 25 <b>\n"_s},
        {u"stop"_s, "", 3, "Tarnwick could not be stopped!"_L1,
         u"Command: /usr/local/bin/tarnwickctl stop\nExit status: 3\n\n"
         "The control tool printed nothing."_s},
        // What it said on its standard error leads; it did say something.
        {u"stop"_s, "", 1, "Tarnwick could not be stopped!"_L1,
         u"tarnwickctl: no pid file\n\nCommand: /usr/local/bin/tarnwickctl stop\nExit status: 1"_s,
         "tarnwickctl: no pid file\n"},
        {u"stop"_s, "stopping\n", 2, "Tarnwick could not be stopped!"_L1,
         u"tarnwickctl: timed out\n\nCommand: /usr/local/bin/tarnwickctl stop\n"
         "Exit status: 2\n\nOutput of the control tool:\nstopping\n"_s,
         "tarnwickctl: timed out\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command.toStdString());
        createAndLoad("");
        fake.state->script(
            kCtl, {c.command},
            common::RunResult::ran(c.exitStatus, c.output, QString::fromUtf8(c.errorOutput)));
        fake.state->scriptOutput(kCtl, {u"status"_s}, "tarnwick is running under process 7\n");
        (c.command == u"start"_s ? ui().startButton : ui().stopButton)->click();
        EXPECT_EQ(fake.state->runs,
                  (QList<RecordedRun>{{kCtl, {c.command}, true}, {kCtl, {u"status"_s}, true}}));
        expectDisplay(u"Tarnwick is running"_s, false, true);
        ASSERT_EQ(alerts().size(), 1);
        EXPECT_EQ(alerts().first(), sheet("Service error"_L1, c.message));
        EXPECT_EQ(alerts().first().details, c.details);
        // The sheet itself: the documented title and message, the rest behind its details.
        const auto boxes = window.findChildren<QMessageBox *>();
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes.first()->text(), u"Service error"_s);
        EXPECT_EQ(boxes.first()->informativeText(), QString(c.message));
        EXPECT_EQ(boxes.first()->detailedText(), c.details);
        delete boxes.first();
        fake.state->scripted.clear();
        platform::testing::clearShownAlerts();
    }
}

// A read or a save that fails tells which file, or which command and how it ended.
TEST_F(DaemonkeeperControllerTest, ReadAndSaveErrorsCarryWhatFailed) {
    create();
    fake.state->script(kCat, {kDomains}, common::RunResult::ran(1));
    // there, but unreadable
    fake.state->script(kTest, {u"-e"_s, kDomains}, common::RunResult::ran(0));
    activateAndWaitForSheet();
    ASSERT_EQ(alerts().size(), 1);
    EXPECT_EQ(alerts().first(), sheet("Read error"_L1, "The domains file could not be read!"_L1));
    EXPECT_EQ(alerts().first().details, u"File: /usr/local/etc/tarnwick/domains.conf"_s);

    fake.state->scripted.clear();
    fake.state->scriptOutput(kCat, {kDomains}, "example.org\n");
    dismissSheets();
    returnFromElsewhere();
    ASSERT_TRUE(controller->domainsLoaded());
    scriptInstall(common::RunResult::ran(
        1, {},
        u"domains.conf could not be saved: writing its new copy failed (No space left on "
        "device). No file was changed.\n"_s));
    platform::testing::clearShownAlerts();
    fake.state->runs.clear();
    EXPECT_FALSE(controller->saveData());
    ASSERT_EQ(fake.state->runs.size(), 1);
    const QString temp = fake.state->runs.first().arguments.value(1);
    ASSERT_EQ(alerts().size(), 1);
    EXPECT_EQ(alerts().first(), sheet("Save error"_L1, "The domains file could not be saved!"_L1));
    EXPECT_EQ(alerts().first().details,
              u"domains.conf could not be saved: writing its new copy failed (No space left on "
              "device). No file was changed.\n\nCommand: /usr/bin/install -T "_s +
                  temp + u" /usr/local/etc/tarnwick/domains.conf\nExit status: 1"_s);
}

TEST_F(DaemonkeeperControllerTest, RefreshShowsEachPhraseAndNothingBeforeIt) {
    create();
    expectDisplay(kInitialStatus, true, true);
    EXPECT_TRUE(fake.state->runs.isEmpty()) << "no run at start-up";
    controller->windowDidBecomeMain();
    EXPECT_EQ(fake.state->runLines(), QStringList{kCat + u' ' + kDomains}) << "no status query";

    fake.state->scriptOutput(kCtl, {u"status"_s}, "x is running under 9\n");
    fake.state->scriptOutput(kCtl, {u"status"_s}, "");
    ui().refreshButton->click();
    expectDisplay(u"Tarnwick is running"_s, false, true);
    ui().refreshButton->click();
    expectDisplay(u"Tarnwick is NOT running"_s, true, false);
}

TEST_F(DaemonkeeperControllerTest, FailedStartOrStopLaunchLeavesTheDisplayAsItWas) {
    createAndLoad("");
    fake.state->scriptOutput(kCtl, {u"status"_s}, "x is running under 9\n");
    controller->updateStatus();
    fake.state->runs.clear();

    fake.state->scriptNotStarted(kCtl, {u"stop"_s});
    controller->stopPressed();
    EXPECT_EQ(fake.state->runLines(), QStringList{kCtl + u" stop"_s}) << "no status query";
    expectDisplay(u"Tarnwick is running"_s, false, true);
    EXPECT_EQ(alerts(), QList{kAuthError});

    // Before the first refresh, and with no authorization yet: the layout's display stays.
    MainWindow otherWindow;
    testsupport::FakeRunner otherFake;
    MainController other(otherWindow, *otherFake.runner, startup);
    other.startPressed();
    EXPECT_EQ(otherWindow.ui().statusLabel->text(), kInitialStatus);
    EXPECT_TRUE(otherWindow.ui().startButton->isEnabled());
    EXPECT_TRUE(otherWindow.ui().stopButton->isEnabled());
}

TEST_F(DaemonkeeperControllerTest, FailedStatusLaunchShowsAuthorizationErrorAndNotRunning) {
    createAndLoad("");
    fake.state->scriptOutput(kCtl, {u"status"_s}, "x is running under 9\n");
    fake.state->scriptNotStarted(kCtl, {u"status"_s});
    controller->updateStatus();
    controller->updateStatus();
    expectDisplay(u"Tarnwick is NOT running"_s, true, false);
    EXPECT_EQ(alerts(), QList{kAuthError});
}

// --- first exposure and the domain load ---

TEST_F(DaemonkeeperControllerTest, AuthorizationIsRetriedWhenTheUserReturnsThenTheFileIsReadOnce) {
    fake.state->authorizeAnswers = {false};
    create();
    activateAndWaitForSheet();
    EXPECT_EQ(alerts(), QList{kAuthError});
    EXPECT_TRUE(fake.state->runs.isEmpty());

    // Closing the sheet activates the window again: that is no return.
    fake.state->scriptOutput(kCat, {kDomains}, "a.example\n");
    dismissSheets();
    controller->windowDidBecomeMain();
    EXPECT_EQ(fake.state->authorizeCalls, 1);
    EXPECT_EQ(alerts(), QList{kAuthError});

    returnFromElsewhere();
    controller->windowDidBecomeMain();
    returnFromElsewhere();
    EXPECT_EQ(fake.state->authorizeCalls, 2);
    EXPECT_EQ(fake.state->runs, (QList<RecordedRun>{{kCat, {kDomains}, true}}));
    EXPECT_EQ(tableRows(), QStringList{u"a.example"_s});
    EXPECT_FALSE(window.isWindowModified());
}

TEST_F(DaemonkeeperControllerTest, LoadAppliesTheReadingRulesToEachLine) {
    const QByteArray longLine(20000, 'x');
    createAndLoad("# Domain configuration created by Tarnwick Daemonkeeper\n\n"
                  "  example.org  \n"
                  "   # indented comment\n"
                  "example.org #note\n"
                  "example.org\n" +
                  longLine + "\n" + "last.example");
    // The 20000-byte line arrives as chunks of 8191, 8191 and 3618 bytes, joined again.
    EXPECT_EQ(tableRows(), (QStringList{u"example.org"_s, u"example.org #note"_s, u"example.org"_s,
                                        QString(20000, u'x'), u"last.example"_s}));
    // The comment the save will not write back is said before it, the header is not.
    EXPECT_TRUE(ui().notkepttext->isVisibleTo(&window));
    EXPECT_EQ(ui().notkepttext->text(),
              u"1 line of domains.conf is not a domain and will not be kept when you save"_s);
}

// Comments are counted wherever they stand, the last line without a line feed too; a file
// of the header and domains says nothing.
TEST_F(DaemonkeeperControllerTest, ALoadCountsTheCommentsASaveWillNotKeep) {
    createAndLoad("# Domain configuration created by Tarnwick Daemonkeeper\n\n# one\n"
                  "example.org\n#two\n  # three");
    EXPECT_EQ(tableRows(), QStringList{u"example.org"_s});
    EXPECT_EQ(ui().notkepttext->text(),
              u"3 lines of domains.conf are not domains and will not be kept when you save"_s);
    EXPECT_TRUE(alerts().isEmpty());
}

TEST_F(DaemonkeeperControllerTest, UnreadFileIsRetriedAndNeverSaved) {
    create();
    fake.state->scriptNotStarted(kCat, {kDomains});
    activateAndWaitForSheet();
    EXPECT_EQ(alerts(), QList{kAuthError});

    // Edits meanwhile are kept, but the list is not the file: saving is refused.
    ui().domainfield->setText(u"new.example"_s);
    controller->addPressed();
    platform::testing::clearShownAlerts();
    fake.state->runs.clear();
    EXPECT_FALSE(controller->saveData());
    EXPECT_TRUE(fake.state->runs.isEmpty());
    EXPECT_EQ(alerts(),
              QList{sheet("Save error"_L1, "The domains file has not been read yet, so the domain "
                                           "list was not saved!"_L1)});
    EXPECT_TRUE(window.isWindowModified());

    // A read that runs but fails for another reason than absence is an error too; it is
    // tried when the user comes back to the window, not when a sheet closes.
    rescript(kCat, {kDomains}, common::RunResult::ran(1, "partial\n"));
    fake.state->script(kTest, {u"-e"_s, kDomains}, common::RunResult::ran(0));
    dismissSheets();
    platform::testing::clearShownAlerts();
    controller->windowDidBecomeMain();
    EXPECT_TRUE(alerts().isEmpty());
    returnFromElsewhere();
    EXPECT_EQ(alerts(), QList{sheet("Read error"_L1, "The domains file could not be read!"_L1)});
    EXPECT_EQ(tableRows(), QStringList{u"new.example"_s});

    // The next return reads it: the file's entries, then what was added.
    rescript(kCat, {kDomains}, common::RunResult::ran(0, "file.example\n"));
    dismissSheets();
    returnFromElsewhere();
    EXPECT_TRUE(controller->domainsLoaded());
    EXPECT_EQ(tableRows(), (QStringList{u"file.example"_s, u"new.example"_s}));
    EXPECT_TRUE(window.isWindowModified());
}

// The file is 8-bit: a load followed by a save writes back every byte of every entry,
// whether or not it is part of valid UTF-8, with nothing edited in between; also a line
// longer than one read, with a two-byte character across the edge of its first 8191 bytes.
TEST_F(DaemonkeeperControllerTest, EveryHighByteComesBackFromALoadThenASave) {
    QByteArray file = "# Domain configuration created by Tarnwick Daemonkeeper\n\n";
    // Each byte alone, at either end, doubled, before a continuation byte and after a lead
    // byte.
    const QByteArray shapes[] = {"d@main", "@", "@@", "@\xa9", "\xc3@", "\xe2\x82@", "x@\xbf\xbf"};
    for (int value = 0x80; value <= 0xff; ++value) {
        for (QByteArray shape : shapes)
            file += shape.replace('@', QByteArray(1, static_cast<char>(value))) + '\n';
    }
    file += QByteArray(8190, 'x') + "\xc3\xa9" + QByteArray(3000, 'y') + "\xe9z\n";
    createAndLoad(file);
    const QByteArray &staged = captureStaged();
    EXPECT_TRUE(controller->saveData());
    const QList<QByteArray> got = staged.split('\n');
    const QList<QByteArray> want = file.split('\n');
    ASSERT_EQ(got.size(), want.size());
    for (qsizetype i = 0; i < want.size(); ++i)
        EXPECT_EQ(got[i].toHex(' ').left(60), want[i].toHex(' ').left(60)) << "line " << i;
    EXPECT_TRUE(staged == file);
}

// --- adding and deleting ---

TEST_F(DaemonkeeperControllerTest, AddTrimsAppendsAndMarksEdited) {
    createAndLoad("a.example\n");
    ui().domainfield->setText(u"  \t "_s);
    ui().adddomainbutton->click();
    EXPECT_EQ(alerts(), QList{sheet("Domain error"_L1, "The domain may not be blank!"_L1)});
    EXPECT_EQ(ui().domainfield->text(), u"  \t "_s);
    EXPECT_FALSE(window.isWindowModified());

    ui().domainfield->setText(u" b.example "_s);
    QTest::keyClick(ui().domainfield, Qt::Key_Return);
    ui().domainfield->setText(u"a.example"_s);
    ui().adddomainbutton->click();
    EXPECT_EQ(tableRows(), (QStringList{u"a.example"_s, u"b.example"_s, u"a.example"_s}));
    EXPECT_TRUE(ui().domainfield->text().isEmpty());
    EXPECT_TRUE(window.isWindowModified());
    EXPECT_TRUE(fake.state->runs.isEmpty());
}

// A pasted text holding a line feed or a carriage return would be written as several
// lines: it is refused like a blank one, and nothing changes.
TEST_F(DaemonkeeperControllerTest, AddRefusesALineBreak) {
    createAndLoad("a.example\n");
    for (const QString &text : {u"b.example\n#c.example"_s, u"b.example\r\nc.example"_s,
                                u"b.example\rc.example"_s, u" b.example\n\nc.example "_s}) {
        platform::testing::clearShownAlerts();
        ui().domainfield->setText(text);
        ui().adddomainbutton->click();
        EXPECT_EQ(alerts(),
                  QList{sheet("Domain error"_L1, "The domain may not contain a line break!"_L1)});
        EXPECT_EQ(ui().domainfield->text(), text);
        EXPECT_EQ(tableRows(), QStringList{u"a.example"_s});
        EXPECT_FALSE(window.isWindowModified());
    }
}

TEST_F(DaemonkeeperControllerTest, DeleteKeyRemovesTheSelectedDomainOnly) {
    createAndLoad("a.example\nb.example\nc.example\n");
    pressDelete();
    EXPECT_EQ(tableRows().size(), 3) << "no selection, nothing removed";
    EXPECT_FALSE(window.isWindowModified());

    // Forward delete and other keys remove nothing.
    ui().domaintable->selectRow(1);
    QTest::keyClick(ui().domaintable, Qt::Key_Delete);
    EXPECT_EQ(tableRows().size(), 3);

    pressDelete();
    EXPECT_EQ(tableRows(), (QStringList{u"a.example"_s, u"c.example"_s}));
    EXPECT_TRUE(window.isWindowModified());

    controller->deleteRow(2);
    controller->deleteRow(-1);
    EXPECT_EQ(tableRows().size(), 2);
}

// --- saving ---

// A save is one run: the helper replaces the live file from the temporary file and keeps
// the live file's owner, group and mode itself, so the program names none.
TEST_F(DaemonkeeperControllerTest, SaveIsOneInstallOfThePrivateFileOverTheLiveFile) {
    createAndLoad("# comment\nb.example\nb.example\n");
    ui().domainfield->setText(u"c.example"_s);
    controller->addPressed();
    const QByteArray &staged = captureStaged();

    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::keySequence(&window, QKeySequence(u"Ctrl+S"_s));
    const auto &runs = fake.state->runs;
    ASSERT_EQ(runs.size(), 1) << fake.state->runLines().join(u'\n').toStdString();
    EXPECT_EQ(runs[0].tool, kInstall);
    EXPECT_FALSE(runs[0].wantOutput);
    ASSERT_EQ(runs[0].arguments.size(), 3) << runs[0].arguments.join(u' ').toStdString();
    EXPECT_EQ(runs[0].arguments[0], u"-T"_s);
    EXPECT_TRUE(runs[0].arguments[1].startsWith(u"/tmp/tarnwick-"_s));
    EXPECT_EQ(runs[0].arguments[2], kDomains);
    EXPECT_EQ(staged, QByteArray("# Domain configuration created by Tarnwick Daemonkeeper\n\n"
                                 "b.example\nb.example\nc.example\n"));
    EXPECT_FALSE(QFile::exists(runs[0].arguments[1])) << "temporary file left behind";
    EXPECT_FALSE(window.isWindowModified());
    EXPECT_TRUE(alerts().isEmpty());
}

TEST_F(DaemonkeeperControllerTest, SaveOfAnEmptyListIsTheHeaderOnly) {
    createAndLoad("");
    const QByteArray &staged = captureStaged();
    EXPECT_TRUE(controller->saveData());
    EXPECT_EQ(fake.state->runs.size(), 1);
    EXPECT_EQ(staged, QByteArray("# Domain configuration created by Tarnwick Daemonkeeper\n\n"));
}

TEST_F(DaemonkeeperControllerTest, FailedSaveStepsKeepTheEditedMark) {
    struct Case {
        const char *name;
        common::RunResult outcome;
        platform::testing::ShownAlert expected;
        QString details; // a prefix of the sheet's details
    };
    const auto saveError = sheet("Save error"_L1, "The domains file could not be saved!"_L1);
    const QList<Case> cases{
        {"install not started", common::RunResult::notStarted(), kAuthError, QString()},
        {"install refused", common::RunResult::notStarted(u"install: -T TEMP LIVE"_s), kAuthError,
         u"install: -T TEMP LIVE"_s},
        {"install failed", common::RunResult::ran(1), saveError,
         u"Command: /usr/bin/install -T "_s},
        {"install failed, saying why",
         common::RunResult::ran(1, {}, u"Another save did not finish.\n"_s), saveError,
         u"Another save did not finish.\n\nCommand: /usr/bin/install -T "_s},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        testsupport::FakeRunner caseFake;
        MainWindow caseWindow;
        MainController caseController(caseWindow, *caseFake.runner, startup);
        caseController.windowDidBecomeMain();
        caseWindow.ui().domainfield->setText(u"a.example"_s);
        caseController.addPressed();
        platform::testing::clearShownAlerts();
        caseFake.state->onRun = [&](const RecordedRun &run) {
            if (run.tool == kInstall)
                caseFake.state->scripted[testsupport::FakeRunnerState::key(run.tool, run.arguments)]
                    .push_back(testCase.outcome);
        };
        EXPECT_FALSE(caseController.saveData());
        EXPECT_TRUE(caseWindow.isWindowModified());
        EXPECT_EQ(alerts(), QList{testCase.expected});
        ASSERT_EQ(alerts().size(), 1);
        EXPECT_TRUE(alerts().first().details.startsWith(testCase.details))
            << alerts().first().details.toStdString();
        if (testCase.details.isEmpty()) {
            EXPECT_EQ(alerts().first().details, QString());
        }
    }
}

// --- the start-at-boot item ---

TEST_F(DaemonkeeperControllerTest, CheckboxAtStartUpFollowsTheFileSystem) {
    create();
    EXPECT_EQ(ui().startupCheckbox->checkState(), Qt::Unchecked);
    QFile file(startup.active);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    controller->awakeFromNib();
    EXPECT_EQ(ui().startupCheckbox->checkState(), Qt::Checked);
    EXPECT_TRUE(fake.state->runs.isEmpty());
}

TEST_F(DaemonkeeperControllerTest, SwitchingOnCopiesAndOffRemovesAndTheBoxFollowsTheResult) {
    createAndLoad("");
    QDir(scratch.path()).mkpath(u"source"_s);
    fake.state->onRun = [this](const RecordedRun &run) {
        if (run.arguments == kCopyArgs)
            QDir().mkpath(startup.active);
        if (run.arguments == kRemoveArgs)
            QDir(startup.active).removeRecursively();
    };
    ui().startupCheckbox->click();
    EXPECT_EQ(ui().startupCheckbox->checkState(), Qt::Checked);
    ui().startupCheckbox->click();
    EXPECT_EQ(ui().startupCheckbox->checkState(), Qt::Unchecked);
    EXPECT_EQ(fake.state->runs, (QList<RecordedRun>{{u"/bin/cp"_s, kCopyArgs, true},
                                                    {u"/bin/rm"_s, kRemoveArgs, true}}));
    EXPECT_TRUE(alerts().isEmpty());
    EXPECT_FALSE(window.isWindowModified());
}

TEST_F(DaemonkeeperControllerTest, SwitchThatDidNotTakeEffectIsShownAndUndone) {
    createAndLoad("");
    // The copy runs but the source item is missing: nothing appears.
    ui().startupCheckbox->click();
    EXPECT_EQ(ui().startupCheckbox->checkState(), Qt::Unchecked);
    EXPECT_EQ(alerts(), QList{sheet("Start-at-boot error"_L1,
                                    "The start-at-boot item could not be switched on: the "
                                    "item to copy is missing!"_L1)});

    // The removal cannot be launched: the item is still there and the box says so.
    QDir().mkpath(startup.active);
    controller->awakeFromNib();
    platform::testing::clearShownAlerts();
    fake.state->scriptNotStarted(u"/bin/rm"_s, kRemoveArgs);
    ui().startupCheckbox->click();
    EXPECT_EQ(ui().startupCheckbox->checkState(), Qt::Checked);
    EXPECT_EQ(alerts(), QList{kAuthError});
}

// --- the unsaved-changes guard ---

TEST_F(DaemonkeeperControllerTest, CloseWithoutChangesEndsWithoutAQuestion) {
    createAndLoad("a.example\n");
    EXPECT_TRUE(testsupport::requestEndsProgram([&] { window.close(); }));
    EXPECT_TRUE(alerts().isEmpty());
}

TEST_F(DaemonkeeperControllerTest, CloseWithChangesAndCancelBringsTheWindowBack) {
    createAndLoad("a.example\n");
    controller->deleteRow(0);
    platform::testing::setNextPanelAnswer(platform::kAlertAlternateReturn);
    EXPECT_FALSE(testsupport::requestEndsProgram([&] { window.close(); }));
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.isWindowModified());
    ASSERT_EQ(alerts().size(), 1);
    EXPECT_EQ(alerts()[0].title, u"Do you want to save your changes before closing?"_s);
    EXPECT_EQ(alerts()[0].message, u"If you don't save, all changes will be lost!"_s);
    EXPECT_EQ(alerts()[0].buttons, (QStringList{u"Save"_s, u"Cancel"_s, u"Don't Save"_s}));
    EXPECT_TRUE(fake.state->runs.isEmpty());
}

TEST_F(DaemonkeeperControllerTest, QuitWithChangesSavesOrNotAsAnswered) {
    createAndLoad("a.example\n");
    controller->deleteRow(0);

    // "Save" whose replacement cannot run: the program stays, with its changes.
    scriptInstall(common::RunResult::notStarted());
    platform::testing::setNextPanelAnswer(platform::kAlertDefaultReturn);
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_FALSE(testsupport::requestEndsProgram(
        [&] { QTest::keySequence(&window, QKeySequence(u"Ctrl+Q"_s)); }));
    EXPECT_TRUE(window.isWindowModified());
    EXPECT_TRUE(alerts().contains(kAuthError));

    // "Save" that succeeds ends the program; a second question would keep it running.
    scriptInstall(common::RunResult::ran(0));
    platform::testing::clearShownAlerts();
    platform::testing::setPanelAnswers(
        {platform::kAlertDefaultReturn, platform::kAlertAlternateReturn});
    EXPECT_TRUE(testsupport::requestEndsProgram([&] { ui().actionQuit->trigger(); }));
    EXPECT_EQ(alerts().size(), 1);
    EXPECT_FALSE(window.isWindowModified());
    EXPECT_EQ(fake.state->runLines().filter(kInstall).size(), 2);

    // "Don't Save" ends it without running anything.
    ui().domainfield->setText(u"b.example"_s);
    controller->addPressed();
    fake.state->runs.clear();
    window.show();
    platform::testing::clearShownAlerts();
    platform::testing::setPanelAnswers(
        {platform::kAlertOtherReturn, platform::kAlertAlternateReturn});
    EXPECT_TRUE(testsupport::requestEndsProgram([&] { ui().actionQuit->trigger(); }));
    EXPECT_EQ(alerts().size(), 1);
    EXPECT_TRUE(fake.state->runs.isEmpty());
}

} // namespace
} // namespace daemonkeeper
