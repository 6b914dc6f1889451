// Daemonkeeper end to end, as root inside tools/sandbox: the real root helper, the real
// tools on the fixed paths (backed by the sandbox's scratch folder) and the stand-in
// control tool.
#include "FileSupport.h"
#include "MessageBoxes.h"
#include "PrivilegedRunner.h"
#include "Program.h"
#include "WindowSupport.h"
#include "daemonkeeper/ui_MainWindow.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace daemonkeeper {
namespace {

using namespace Qt::StringLiterals;

const QString kConfDir = u"/usr/local/etc/tarnwick"_s;
const QString kDomains = u"/usr/local/etc/tarnwick/domains.conf"_s;
const QString kItemSource = u"/usr/local/etc/tarnwick/Tarnwick"_s;
const QString kItemActive = u"/Library/StartupItems/Tarnwick"_s;
const QString kCtlPidFile = u"/usr/local/etc/tarnwick/.tarnwickctl/pid"_s;

using testsupport::readBytes;
using testsupport::writeBytes;

struct stat statOf(const QString &path) {
    struct stat info {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info;
}

class DaemonkeeperSandboxTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The fixed paths are the host's outside the sandbox.
        if (!testsupport::inSandboxAsRoot())
            GTEST_SKIP() << "runs only as root inside tools/sandbox";
        QFile::remove(kDomains);
        QDir(kItemSource).removeRecursively();
        QDir(kItemActive).removeRecursively();
        platform::testing::clearShownAlerts();
    }

    void startProgram() {
        program = std::make_unique<Program>(runner);
        program->main.windowDidBecomeMain();
        ASSERT_TRUE(runner.hasAuthorization());
        ASSERT_TRUE(program->main.domainsLoaded());
    }

    void stopService() {
        runner.runPrivilegedCapture(u"/usr/local/bin/tarnwickctl"_s, {u"stop"_s});
    }

    QStringList tableRows() {
        QStringList rows;
        for (int row = 0; row < program->main.tableModel().rowCount(); ++row)
            rows.append(program->main.tableModel().index(row, 0).data().toString());
        return rows;
    }

    common::PrivilegedRunner runner{common::PrivilegedRunner::systemBackend()};
    std::unique_ptr<Program> program;
};

// The stand-in control tool starts its service in the background holding the tool's output
// open, as real control scripts do: Start must still come back once the tool has ended.
TEST_F(DaemonkeeperSandboxTest, StartsReportsAndStopsTheService) {
    // A Start that waited for the service to close its output would never come back.
    struct Watchdog {
        Watchdog() { ::alarm(120); }
        ~Watchdog() { ::alarm(0); }
    } watchdog;
    startProgram();
    program->main.updateStatus();
    EXPECT_EQ(program->window.ui().statusLabel->text(), u"Tarnwick is NOT running"_s);

    program->window.ui().startButton->click();
    EXPECT_EQ(program->window.ui().statusLabel->text(), u"Tarnwick is running"_s);
    EXPECT_FALSE(program->window.ui().startButton->isEnabled());
    EXPECT_TRUE(program->window.ui().stopButton->isEnabled());
    const QByteArray pid = readBytes(kCtlPidFile).trimmed();
    ASSERT_FALSE(pid.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(u"/proc/"_s + QString::fromLatin1(pid))) << "service process";

    program->window.ui().refreshButton->click();
    EXPECT_EQ(program->window.ui().statusLabel->text(), u"Tarnwick is running"_s);

    program->window.ui().stopButton->click();
    EXPECT_EQ(program->window.ui().statusLabel->text(), u"Tarnwick is NOT running"_s);
    EXPECT_TRUE(program->window.ui().startButton->isEnabled());
    EXPECT_FALSE(program->window.ui().stopButton->isEnabled());
    EXPECT_FALSE(QFileInfo::exists(kCtlPidFile));
    EXPECT_TRUE(platform::testing::shownAlerts().isEmpty());
}

// The control tool refuses to start and says why on its standard error: the sheet's details
// carry its words, not "printed nothing".
TEST_F(DaemonkeeperSandboxTest, AFailedStartShowsWhatTheControlToolSaidOnItsErrorOutput) {
    startProgram();
    ASSERT_TRUE(QDir().mkpath(kDomains)) << "a domains file the service cannot read";
    program->window.ui().startButton->click();
    QDir(kDomains).removeRecursively();
    EXPECT_EQ(program->window.ui().statusLabel->text(), u"Tarnwick is NOT running"_s);
    const auto alerts = platform::testing::shownAlerts();
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts[0].details.startsWith(
        u"tarnwickctl: cannot read /usr/local/etc/tarnwick/domains.conf: not a readable file; "
        "tarnwick not started\n\nCommand: /usr/local/bin/tarnwickctl start\nExit status: 1"_s))
        << alerts[0].details.toStdString();
    EXPECT_FALSE(alerts[0].details.contains(u"printed nothing"_s))
        << alerts[0].details.toStdString();
}

TEST_F(DaemonkeeperSandboxTest, EditsAndSavesTheDomainsFileKeepingItsOwnership) {
    writeBytes(kDomains, "# Domain configuration created by Tarnwick Daemonkeeper\n\n"
                         "a.example\n  # retired.example\nb.example #x\nc.example");
    ASSERT_EQ(::chown(QFile::encodeName(kDomains).constData(), 0, 8), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(kDomains).constData(), 0640), 0);
    startProgram();
    EXPECT_EQ(tableRows(), (QStringList{u"a.example"_s, u"b.example #x"_s, u"c.example"_s}));

    program->window.ui().domainfield->setText(u" d.example "_s);
    program->window.ui().adddomainbutton->click();
    program->window.ui().domaintable->selectRow(0);
    testsupport::pressDelete(program->window.ui().domaintable);
    EXPECT_TRUE(program->window.isWindowModified());

    program->window.ui().saveButton->click();
    EXPECT_TRUE(platform::testing::shownAlerts().isEmpty());
    EXPECT_FALSE(program->window.isWindowModified());
    EXPECT_EQ(readBytes(kDomains),
              QByteArray("# Domain configuration created by Tarnwick "
                         "Daemonkeeper\n\nb.example #x\nc.example\nd.example\n"));
    const struct stat info = statOf(kDomains);
    EXPECT_EQ(info.st_uid, 0u);
    EXPECT_EQ(info.st_gid, 8u);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    // No staging file is left beside it.
    EXPECT_EQ(QDir(kConfDir).entryList(QDir::Files | QDir::Hidden), QStringList{u"domains.conf"_s});
    EXPECT_TRUE(testsupport::ownTempFiles().empty());
}

// Through the real helper's output in line mode: a Latin-1 byte, and a line longer than
// one read with a two-byte character across the edge of its first 8191 bytes, are saved
// back byte for byte.
TEST_F(DaemonkeeperSandboxTest, BytesThatAreNotUtf8AndLongLinesSurviveASave) {
    const QByteArray contents = "# Domain configuration created by Tarnwick Daemonkeeper\n\n"
                                "m\xfcller.example\n" +
                                QByteArray(8190, 'x') + "\xc3\xa9" + QByteArray(100, 'y') + '\n';
    writeBytes(kDomains, contents);
    startProgram();
    ASSERT_EQ(tableRows().size(), 2);
    EXPECT_EQ(tableRows().at(1), QString(8190, u'x') + u"\u00e9"_s + QString(100, u'y'));
    EXPECT_TRUE(program->main.saveData());
    EXPECT_TRUE(platform::testing::shownAlerts().isEmpty());
    EXPECT_TRUE(readBytes(kDomains) == contents);
}

TEST_F(DaemonkeeperSandboxTest, SavingWithoutADomainsFileCreatesItForRootReadableByAll) {
    startProgram();
    EXPECT_EQ(tableRows(), QStringList{});
    program->window.ui().domainfield->setText(u"only.example"_s);
    program->window.ui().adddomainbutton->click();
    EXPECT_TRUE(program->main.saveData());
    EXPECT_EQ(
        readBytes(kDomains),
        QByteArray("# Domain configuration created by Tarnwick Daemonkeeper\n\nonly.example\n"));
    const struct stat info = statOf(kDomains);
    EXPECT_EQ(info.st_uid, 0u);
    EXPECT_EQ(info.st_gid, 0u);
    EXPECT_EQ(info.st_mode & 07777, 0644u);

    program->main.deleteRow(0);
    EXPECT_TRUE(program->main.saveData());
    EXPECT_EQ(readBytes(kDomains),
              QByteArray("# Domain configuration created by Tarnwick Daemonkeeper\n\n"));
}

TEST_F(DaemonkeeperSandboxTest, SwitchesTheStartAtBootItemOnAndOff) {
    ASSERT_TRUE(QDir().mkpath(kItemSource + u"/Resources"_s));
    writeBytes(kItemSource + u"/Tarnwick"_s, "#!/bin/sh\n");
    writeBytes(kItemSource + u"/Resources/StartupParameters.plist"_s, "{}\n");
    startProgram();
    QCheckBox *box = program->window.ui().startupCheckbox;
    EXPECT_EQ(box->checkState(), Qt::Unchecked);

    box->click();
    EXPECT_EQ(box->checkState(), Qt::Checked);
    EXPECT_EQ(readBytes(kItemActive + u"/Tarnwick"_s), QByteArray("#!/bin/sh\n"));
    EXPECT_TRUE(QFileInfo::exists(kItemActive + u"/Resources/StartupParameters.plist"_s));

    // A new start of the program finds it on.
    program->main.awakeFromNib();
    EXPECT_EQ(box->checkState(), Qt::Checked);

    box->click();
    EXPECT_EQ(box->checkState(), Qt::Unchecked);
    EXPECT_FALSE(QFileInfo::exists(kItemActive));
    EXPECT_TRUE(QFileInfo::exists(kItemSource + u"/Tarnwick"_s)) << "the source stays";
    EXPECT_TRUE(platform::testing::shownAlerts().isEmpty());

    // Without the source item nothing can be copied: the box says off, and a sheet why.
    QDir(kItemSource).removeRecursively();
    box->click();
    EXPECT_EQ(box->checkState(), Qt::Unchecked);
    EXPECT_FALSE(QFileInfo::exists(kItemActive));
    ASSERT_EQ(platform::testing::shownAlerts().size(), 1);
    EXPECT_EQ(platform::testing::shownAlerts()[0].title, u"Start-at-boot error"_s);
}

// Another user made a folder inside the active item theirs and put a link in it: the new
// item is copied in place of the old one, never through that link; and a source item with
// such a folder is not copied at all.
TEST_F(DaemonkeeperSandboxTest, TheStartAtBootItemIsNeverCopiedThroughAnotherUsersFolder) {
    ASSERT_TRUE(QDir().mkpath(kItemSource + u"/Resources"_s));
    writeBytes(kItemSource + u"/Resources/StartupParameters.plist"_s, "{}\n");
    const QString target = kConfDir + u"/users.conf"_s;
    writeBytes(target, "sales s3cret\n");
    startProgram();
    ASSERT_EQ(program->window.ui().startupCheckbox->checkState(), Qt::Unchecked);
    // After the program looked: an old item whose Resources folder is nobody's, with a link.
    ASSERT_TRUE(QDir().mkpath(kItemActive + u"/Resources"_s));
    const QByteArray resources = QFile::encodeName(kItemActive + u"/Resources"_s);
    ASSERT_EQ(::chown(resources.constData(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(resources.constData(), 0777), 0);
    ASSERT_TRUE(QFile::link(target, kItemActive + u"/Resources/StartupParameters.plist"_s));

    program->window.ui().startupCheckbox->click();
    EXPECT_EQ(program->window.ui().startupCheckbox->checkState(), Qt::Checked);
    EXPECT_EQ(readBytes(target), QByteArray("sales s3cret\n")) << "written through the link";
    const QFileInfo copied(kItemActive + u"/Resources/StartupParameters.plist"_s);
    EXPECT_FALSE(copied.isSymLink());
    EXPECT_EQ(readBytes(copied.filePath()), QByteArray("{}\n"));
    EXPECT_EQ(statOf(kItemActive + u"/Resources"_s).st_uid, 0u);

    // A source item with a folder that is not root's alone is refused, and says why.
    program->window.ui().startupCheckbox->click();
    ASSERT_EQ(program->window.ui().startupCheckbox->checkState(), Qt::Unchecked);
    ASSERT_EQ(::chown(QFile::encodeName(kItemSource + u"/Resources"_s).constData(), 65534, 0), 0);
    program->window.ui().startupCheckbox->click();
    EXPECT_EQ(program->window.ui().startupCheckbox->checkState(), Qt::Unchecked);
    EXPECT_FALSE(QFileInfo::exists(kItemActive));
    const auto alerts = platform::testing::shownAlerts();
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0].title, u"Authorization Error"_s);
    EXPECT_TRUE(alerts[0].details.contains(u"is not root's alone"_s))
        << alerts[0].details.toStdString();
}

} // namespace
} // namespace daemonkeeper
