// The quit question: its three answers, from the window's close and from Quit, with the
// application's real quit, which closes the windows still shown.
#include "UnsavedChangesGuard.h"

#include "MessageBoxes.h"
#include "QuitSupport.h"
#include "WindowEvents.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <optional>

namespace {

// The title and message handed to the guard; the parameterized test compares the single shown
// panel's title and message against these same texts.
const common::GuardTexts kTexts{QStringLiteral("Save first?"),
                                QStringLiteral("If you don't save, all changes will be lost!")};

// Builds a shown, titled window whose close request goes to the guard. Its save callback counts
// calls, records whether the window was visible, and returns saveSucceeds.
struct GuardFixture {
    explicit GuardFixture(bool saveSucceeds)
        : guard(&window, kTexts, [this, saveSucceeds] {
            ++saves;
            visibleAtSave = window.isVisible();
            // A failed save keeps the modified mark, which the cases that keep the program running
            // check afterwards.
            if (saveSucceeds)
                window.setWindowModified(false);
            return saveSucceeds;
        }) {
        // Wired as the programs wire their main window.
        auto *events = new platform::WindowEvents(&window);
        events->onCloseRequested([this] { return guard.windowShouldClose(); });
        // Qt shows the modified mark where "[*]" stands, so setWindowModified has a visible effect
        // on this title.
        window.setWindowTitle(QStringLiteral("main[*]"));
        window.show();
        // Drops alerts raised while setting up, so the checks count only the guard's questions.
        platform::testing::clearShownAlerts();
    }
    // Empties the queued panel answers so an unused "Cancel" cannot reach a later test.
    ~GuardFixture() { platform::testing::setPanelAnswers({}); }
    QWidget window;
    int saves = 0;
    bool visibleAtSave = false;
    // Declared after window, saves and visibleAtSave, so those are built before the guard that is
    // given the window and a callback touching them.
    common::UnsavedChangesGuard guard;
};

// The panel's buttons are "Save", "Cancel" and "Don't Save", and these three constants are the
// answers for them.
constexpr int kSave = platform::kAlertDefaultReturn;
constexpr int kCancel = platform::kAlertAlternateReturn;
constexpr int kDontSave = platform::kAlertOtherReturn;

enum class Route { Close, Quit };

struct GuardCase {
    const char *name;
    Route route;
    std::optional<int> answer; // nullopt: no changes, no question
    bool saveSucceeds;
    // ends is what requestEndsProgram must report, and saves is how many times the save callback
    // must run.
    bool ends;
    int saves;
};

class GuardAnswers : public ::testing::TestWithParam<GuardCase> {};

TEST_P(GuardAnswers, EndsOrKeepsTheWindowWithItsMark) {
    const GuardCase &c = GetParam();
    GuardFixture f(c.saveSucceeds);
    // Only cases with an answer have unsaved changes, so the nullopt cases must end without any
    // panel.
    f.window.setWindowModified(c.answer.has_value());
    // A second question would take "Cancel" and keep the program running.
    if (c.answer)
        platform::testing::setPanelAnswers({*c.answer, kCancel});

    // Close goes through the window's close request to windowShouldClose, and Quit calls
    // requestTermination directly.
    const bool ends = testsupport::requestEndsProgram([&] {
        if (c.route == Route::Close)
            f.window.close();
        else
            f.guard.requestTermination();
    });

    EXPECT_EQ(ends, c.ends);
    EXPECT_EQ(f.saves, c.saves);
    if (c.answer) {
        // Exactly one panel, so the queued "Cancel" was never used and no second question was
        // asked.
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
}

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
    EXPECT_TRUE(testsupport::requestEndsProgram([&] { f.window.close(); }));
    EXPECT_EQ(f.saves, 1);
    // The save ran while the window was already hidden, so the window is gone before the question.
    EXPECT_FALSE(f.visibleAtSave);
}

} // namespace
