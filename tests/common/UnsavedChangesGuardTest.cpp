// The quit question: its three answers, from the window's close and from Quit.
#include "UnsavedChangesGuard.h"

#include "MessageBoxes.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <optional>

namespace {

const common::GuardTexts kTexts{QStringLiteral("Save first?"),
                                QStringLiteral("If you don't save, all changes will be lost!")};

struct GuardFixture {
    explicit GuardFixture(bool saveSucceeds)
        : guard(&window, kTexts,
                [this, saveSucceeds] {
                    ++saves;
                    visibleAtSave = window.isVisible();
                    if (saveSucceeds)
                        window.setWindowModified(false);
                    return saveSucceeds;
                },
                [this] { ++terminations; }) {
        window.setWindowTitle(QStringLiteral("main[*]"));
        window.show();
        platform::testing::clearShownAlerts();
    }
    QWidget window;
    int saves = 0;
    bool visibleAtSave = false;
    int terminations = 0;
    common::UnsavedChangesGuard guard;
};

enum class Route { Close, Quit };

struct GuardCase {
    const char *name;
    Route route;
    std::optional<int> answer; // nullopt: no changes, no question
    bool saveSucceeds;
    bool ends;
    int saves;
};

class GuardAnswers : public ::testing::TestWithParam<GuardCase> {};

TEST_P(GuardAnswers, EndsOrKeepsTheWindowWithItsMark) {
    const GuardCase &c = GetParam();
    GuardFixture f(c.saveSucceeds);
    f.window.setWindowModified(c.answer.has_value());
    platform::testing::setNextPanelAnswer(c.answer);

    if (c.route == Route::Close)
        EXPECT_FALSE(f.guard.windowShouldClose());
    else
        f.guard.requestTermination();

    EXPECT_EQ(f.terminations, c.ends ? 1 : 0);
    EXPECT_EQ(f.saves, c.saves);
    if (c.answer) {
        ASSERT_EQ(platform::testing::shownAlerts().size(), 1);
        const auto &panel = platform::testing::shownAlerts().first();
        EXPECT_EQ(panel.title, kTexts.title);
        EXPECT_EQ(panel.message, kTexts.message);
        EXPECT_EQ(panel.buttons, (QStringList{QStringLiteral("Save"), QStringLiteral("Cancel"),
                                              QStringLiteral("Don't Save")}));
    } else {
        EXPECT_TRUE(platform::testing::shownAlerts().isEmpty());
    }
    if (!c.ends) {
        // The program goes on: the window is back with its unsaved changes.
        EXPECT_TRUE(f.window.isVisible());
        EXPECT_TRUE(f.window.isWindowModified());
    }
    platform::testing::setNextPanelAnswer(std::nullopt);
}

constexpr int kSave = platform::kAlertDefaultReturn;
constexpr int kCancel = platform::kAlertAlternateReturn;
constexpr int kDontSave = platform::kAlertOtherReturn;

INSTANTIATE_TEST_SUITE_P(
    Guard, GuardAnswers,
    ::testing::Values(GuardCase{"CloseUnchanged", Route::Close, std::nullopt, true, true, 0},
                      GuardCase{"QuitUnchanged", Route::Quit, std::nullopt, true, true, 0},
                      GuardCase{"CloseSave", Route::Close, kSave, true, true, 1},
                      GuardCase{"QuitSave", Route::Quit, kSave, true, true, 1},
                      GuardCase{"CloseSaveFails", Route::Close, kSave, false, false, 1},
                      GuardCase{"QuitSaveFails", Route::Quit, kSave, false, false, 1},
                      GuardCase{"CloseCancel", Route::Close, kCancel, true, false, 0},
                      GuardCase{"QuitCancel", Route::Quit, kCancel, true, false, 0},
                      GuardCase{"CloseDontSave", Route::Close, kDontSave, true, true, 0},
                      GuardCase{"QuitDontSave", Route::Quit, kDontSave, true, true, 0},
                      GuardCase{"QuitOtherAnswer", Route::Quit, 7, true, true, 0}),
    [](const ::testing::TestParamInfo<GuardCase> &p) { return std::string(p.param.name); });

TEST(UnsavedChangesGuard, CloseHidesTheWindowBeforeAsking) {
    GuardFixture f(true);
    f.window.setWindowModified(true);
    platform::testing::setNextPanelAnswer(kSave);
    f.guard.windowShouldClose();
    EXPECT_EQ(f.saves, 1);
    EXPECT_FALSE(f.visibleAtSave);
}

} // namespace
