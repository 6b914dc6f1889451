// Daemonkeeper from start to quit on the runner double: load, add and delete domains,
// start the service, quit with "Save"; what was staged is the edited list, and nothing of
// the session leaks.
#include "FakeRunnerBackend.h"
#include "LeakCheck.h"
#include "MainController.h"
#include "MainWindow.h"
#include "MessageBoxes.h"
#include "QuitSupport.h"
#include "ui_MainWindow.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace daemonkeeper {
namespace {

using namespace Qt::StringLiterals;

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
    fake.state->onRun = [&staged](const testsupport::RecordedRun &run) {
        if (run.tool != u"/usr/bin/install"_s)
            return;
        QFile temp(run.arguments.value(1)); // install -T TEMP LIVE
        if (temp.open(QIODevice::ReadOnly))
            staged = temp.readAll();
    };
    {
        auto window = std::make_unique<MainWindow>();
        auto controller = std::make_unique<MainController>(*window, *fake.runner, startup);
        controller->awakeFromNib();
        window->show();
        controller->windowDidBecomeMain();
        ASSERT_TRUE(controller->domainsLoaded());

        window->ui().domainfield->setText(u" c.example "_s);
        window->ui().adddomainbutton->click();
        controller->deleteRow(0);
        window->ui().startButton->click();
        ASSERT_TRUE(window->isWindowModified());

        platform::testing::setNextPanelAnswer(platform::kAlertDefaultReturn);
        EXPECT_TRUE(testsupport::requestEndsProgram([&] { window->ui().actionQuit->trigger(); }));
        platform::testing::setNextPanelAnswer(std::nullopt);
        EXPECT_FALSE(window->isWindowModified());
        controller.reset();
    }
    EXPECT_EQ(staged, "# Domain configuration created by Tarnwick Daemonkeeper\n\n"
                      "b.example\nc.example\n");
    EXPECT_TRUE(fake.state->runLines().contains(u"/usr/local/bin/tarnwickctl start"_s));
    EXPECT_FALSE(leaksessions::leaksFound());
}

} // namespace
} // namespace daemonkeeper
