// The toolbar's arrangement, its bare items and its saved configuration; alert sheets.
#include "CustomizableToolBar.h"
#include "MessageBoxes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QSettings>

#include <gtest/gtest.h>

namespace {

using platform::CustomizableToolBar;

// Exercises the shared CustomizableToolBar and the alert helpers. TestDelegate supplies the
// allowed and default identifiers and builds items on request, counting triggers of "Act" and
// handing out one QLineEdit for "Field". The toolbar test arranges items on one bar and lets the
// autosaved arrangement be restored on a second bar with the same identifier. It also checks that
// a bar with another identifier starts from the defaults. The alert tests check what the testing
// hooks record for sheets and panels, the sheets' modality and plain-text format, and the button
// codes passed back.
class TestDelegate : public platform::ToolbarDelegate {
public:
    QStringList toolbarAllowedItemIdentifiers(CustomizableToolBar *) override {
        return {platform::kToolbarSeparatorItemIdentifier,
                platform::kToolbarSpaceItemIdentifier,
                platform::kToolbarFlexibleSpaceItemIdentifier,
                platform::kToolbarCustomizeToolbarItemIdentifier,
                QStringLiteral("Act"),
                QStringLiteral("Field")};
    }
    QStringList toolbarDefaultItemIdentifiers(CustomizableToolBar *) override {
        return {QStringLiteral("Act"), platform::kToolbarFlexibleSpaceItemIdentifier,
                QStringLiteral("Field")};
    }
    // Called each time an identifier is placed; a fresh ToolbarItem is returned every time, but
    // the Field item reuses the same line edit for as long as it still exists.
    std::unique_ptr<platform::ToolbarItem>
    toolbarItemForItemIdentifierWillBeInsertedIntoToolbar(CustomizableToolBar *, const QString &id,
                                                          bool) override {
        auto item = std::make_unique<platform::ToolbarItem>(id);
        if (id == QStringLiteral("Act")) {
            item->label = QStringLiteral("Act Now");
            item->action = [this] { ++triggered; };
        } else if (id == QStringLiteral("Field")) {
            item->label = QStringLiteral("Field");
            if (!field)
                field = new QLineEdit; // owned by the toolbar once placed, as a layout's view
            item->view = field;
        }
        return item;
    }
    int triggered = 0;
    // A QPointer turns null if the line edit is deleted, which lets the test see whether removing
    // its item destroyed it.
    QPointer<QLineEdit> field;
};

class ToolbarTest : public ::testing::Test {
protected:
    // The autosaved arrangements live in QSettings, so clearing before and after keeps one test's
    // saved order from reaching another.
    void SetUp() override { QSettings().clear(); }
    void TearDown() override { QSettings().clear(); }
};

TEST_F(ToolbarTest, DefaultItemsThenSavedArrangementOnNextRun) {
    TestDelegate delegate;
    {
        QMainWindow window;
        auto *bar = new CustomizableToolBar(QStringLiteral("TestBar"));
        bar->setDelegate(&delegate);
        bar->setAutosavesConfiguration(true);
        bar->attachTo(&window);
        EXPECT_EQ(bar->itemIdentifiers(), delegate.toolbarDefaultItemIdentifiers(bar));
        bar->actionForItem(QStringLiteral("Act"))->trigger();
        EXPECT_EQ(delegate.triggered, 1);
        // Removing the search field's item must not delete the view it shows.
        bar->setItemIdentifiers({QStringLiteral("Field"), QStringLiteral("Unknown"),
                                 platform::kToolbarSeparatorItemIdentifier});
        // Unknown is not among the delegate's allowed identifiers, so only Field and the separator
        // remain.
        EXPECT_EQ(bar->itemIdentifiers(), (QStringList{QStringLiteral("Field"),
                                                       platform::kToolbarSeparatorItemIdentifier}));
        bar->setItemIdentifiers({QStringLiteral("Act")});
        ASSERT_FALSE(delegate.field.isNull());
        EXPECT_EQ(bar->item(QStringLiteral("Field")), nullptr);
        // Only the saved configuration carries over to the bar built below; this one is removed
        // and deleted first.
        window.removeToolBar(bar);
        delete bar;
    }
    QMainWindow window;
    auto *bar = new CustomizableToolBar(QStringLiteral("TestBar"));
    bar->setDelegate(&delegate);
    bar->setAutosavesConfiguration(true);
    bar->attachTo(&window);
    // The autosaved arrangement from the first block, just Act, replaces the delegate's defaults.
    EXPECT_EQ(bar->itemIdentifiers(), QStringList{QStringLiteral("Act")});
    // Another toolbar identifier keeps its own arrangement.
    auto *other = new CustomizableToolBar(QStringLiteral("OtherBar"));
    other->setDelegate(&delegate);
    other->setAutosavesConfiguration(true);
    other->attachTo(&window);
    EXPECT_EQ(other->itemIdentifiers(), delegate.toolbarDefaultItemIdentifiers(other));
}

TEST(AlertSheets, PlainTextSheetIsRecordedAndWindowModal) {
    platform::testing::clearShownAlerts();
    QWidget window;
    auto *box = platform::beginAlertSheet(&window, QStringLiteral("Title <b>x</b>"),
                                          QStringLiteral("100% <i>sure</i>"));
    ASSERT_EQ(platform::testing::shownAlerts().size(), 1);
    const auto &alert = platform::testing::shownAlerts().front();
    EXPECT_EQ(alert.title, QStringLiteral("Title <b>x</b>"));
    EXPECT_EQ(alert.message, QStringLiteral("100% <i>sure</i>"));
    // No buttons were passed, and the recorded list holds a single Ok.
    EXPECT_EQ(alert.buttons, QStringList{QStringLiteral("Ok")});
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    // Plain text format makes the markup in title and message show literally; the recorded texts
    // keep it unchanged.
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    box->close();
}

TEST(AlertSheets, ConfirmSheetAnswersOnceWithButtonCode) {
    QWidget window;
    QList<int> answers;
    auto *box =
        platform::beginConfirmSheet(&window, QStringLiteral("Delete?"), QStringLiteral("Really."),
                                    [&](int code) { answers.append(code); });
    box->buttons().at(0)->click();
    // The callback's answer is checked only after pending events have run.
    QApplication::processEvents();
    EXPECT_EQ(answers, QList<int>{platform::kAlertFirstButtonReturn});

    auto *second =
        platform::beginConfirmSheet(&window, QStringLiteral("Delete?"), QStringLiteral("Really."),
                                    [&](int code) { answers.append(code); });
    // Rejecting the second sheet answers with the second button's code.
    second->reject();
    QApplication::processEvents();
    EXPECT_EQ(answers,
              (QList<int>{platform::kAlertFirstButtonReturn, platform::kAlertSecondButtonReturn}));
}

TEST(AlertPanels, ScriptedAnswerIsReturnedAndRecorded) {
    platform::testing::clearShownAlerts();
    // The scripted answer is returned in place of a user's choice, and the panel is still recorded
    // with its three buttons in order.
    platform::testing::setNextPanelAnswer(platform::kAlertOtherReturn);
    EXPECT_EQ(platform::runAlertPanel(QStringLiteral("Q"), QStringLiteral("M"),
                                      QStringLiteral("Save"), QStringLiteral("Cancel"),
                                      QStringLiteral("Don't Save")),
              platform::kAlertOtherReturn);
    ASSERT_EQ(platform::testing::shownAlerts().size(), 1);
    EXPECT_EQ(platform::testing::shownAlerts().front().buttons,
              (QStringList{QStringLiteral("Save"), QStringLiteral("Cancel"),
                           QStringLiteral("Don't Save")}));
}

} // namespace
