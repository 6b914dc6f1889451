// Daemonkeeper from start to quit on the runner double: load, add and delete domains,
// start the service, quit with "Save"; what was staged is the edited list, and nothing of
// the session leaks.
#include "FakeRunnerBackend.h"
#include "FileSupport.h"
#include "LeakCheck.h"
#include "MessageBoxes.h"
#include "Program.h"
#include "QuitSupport.h"
#include "daemonkeeper/ui_MainWindow.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace daemonkeeper {
namespace {

using namespace Qt::StringLiterals;

// Drives one Daemonkeeper window against the fake privileged runner. The scripted cat output
// supplies the domain list a.example and b.example. The user adds " c.example ", deletes row 0 and
// starts the service, then quits, answering the save panel with the default button. The bytes
// installed as the new list are captured while the install runs. After the Program is destroyed
// inside the inner block, the leak check must find nothing.
TEST(DaemonkeeperSession, LoadEditSaveQuitLeavesNothingBehind) {
    platform::testing::clearShownAlerts();
    QTemporaryDir scratch;
    const StartupItemPaths startup{scratch.filePath(u"source"_s),
                                   scratch.filePath(u"StartupItems/Tarnwick"_s)};
    testsupport::FakeRunner fake;
    fake.state->scriptOutput(u"/bin/cat"_s, {u"/usr/local/etc/tarnwick/domains.conf"_s},
                             "# Domain configuration created by Tarnwick Daemonkeeper\n\n"
                             "a.example\nb.example\n");
    fake.state->scriptOutput(u"/usr/local/bin/tarnwickctl"_s, {u"status"_s}, "running\n");
    QByteArray staged;
    // The temporary file is read at the moment the run is recorded, because the assertion on
    // staged comes only after the session has ended.
    fake.state->onRun = [&staged](const testsupport::RecordedRun &run) {
        if (run.tool == u"/usr/bin/install"_s)
            staged = testsupport::readBytes(run.arguments.value(1)); // install -T TEMP LIVE
    };
    {
        auto program = std::make_unique<Program>(*fake.runner, startup);
        program->window.show();
        program->main.windowDidBecomeMain();
        ASSERT_TRUE(program->main.domainsLoaded());

        program->window.ui().domainfield->setText(u" c.example "_s);
        program->window.ui().adddomainbutton->click();
        // Row 0 is a.example here, so the saved list expected below is b.example then c.example,
        // with the added name trimmed of its spaces.
        program->main.deleteRow(0);
        program->window.ui().startButton->click();
        ASSERT_TRUE(program->window.isWindowModified());

        platform::testing::setNextPanelAnswer(platform::kAlertDefaultReturn);
        EXPECT_TRUE(
            testsupport::requestEndsProgram([&] { program->window.ui().actionQuit->trigger(); }));
        platform::testing::setNextPanelAnswer(std::nullopt);
        EXPECT_FALSE(program->window.isWindowModified());
    }
    EXPECT_EQ(staged, "# Domain configuration created by Tarnwick Daemonkeeper\n\n"
                      "b.example\nc.example\n");
    EXPECT_TRUE(fake.state->runLines().contains(u"/usr/local/bin/tarnwickctl start"_s));
    EXPECT_FALSE(leaksessions::leaksFound());
}

} // namespace
} // namespace daemonkeeper
