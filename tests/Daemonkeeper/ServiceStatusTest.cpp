// Interpretation of the control tool's status output.
#include "ServiceStatus.h"

#include <gtest/gtest.h>

namespace daemonkeeper {
namespace {

// One output of the control tool and whether statusMeansRunning must take it as a running service.
struct StatusCase {
    const char *name;
    const char *output;
    bool running;
};

class ServiceStatusTest : public ::testing::TestWithParam<StatusCase> {};

TEST_P(ServiceStatusTest, Interprets) {
    EXPECT_EQ(statusMeansRunning(QString::fromUtf8(GetParam().output)), GetParam().running)
        << GetParam().output;
}

// By these cases, output counts as running only when it holds "is running under" in exactly that
// case and no "is not running" in that case; order and line do not matter, so both phrases
// together give false, while a phrase split across lines or in other capitals counts for nothing.
INSTANTIATE_TEST_SUITE_P(
    Phrases, ServiceStatusTest,
    ::testing::Values(
        StatusCase{"Empty", "", false},
        StatusCase{"Running", "tarnwick is running under process 4242\n", true},
        StatusCase{"RunningOnLastLineOnly", "checking...\nconfig ok\nmaster is running under 17",
                   true},
        StatusCase{"NotRunning", "tarnwick is not running\n", false},
        StatusCase{"BothPhrasesNotRunningFirst", "a is not running\nb is running under 9\n", false},
        StatusCase{"BothPhrasesRunningFirst", "b is running under 9\na is not running\n", false},
        StatusCase{"RunningOtherCapitalisation", "Tarnwick Is Running Under 12\n", false},
        StatusCase{"NotRunningOtherCapitalisation", "IS NOT RUNNING; is running under 3\n", true},
        StatusCase{"NeitherPhrase", "tarnwick is running\n", false},
        StatusCase{"PhraseBrokenAcrossLines", "is running\nunder 5\n", false}),
    [](const auto &testInfo) { return std::string(testInfo.param.name); });

} // namespace
} // namespace daemonkeeper
