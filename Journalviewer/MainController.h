// The log window's controller: wires the window's widgets to the filtered log (loading,
// the search field's terms, the options, following) and makes the toolbar's items.
#pragma once

#include "FilteredLog.h"

#include <CustomizableToolBar.h>

#include <QObject>
#include <QString>

#include <memory>

class QAction;
class QActionGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QMainWindow;
class QPlainTextEdit;
class QProgressBar;
class QTableView;
class QToolButton;

namespace journalviewer {

namespace Ui {
class MainWindow;
}

class LogTableModel;

class MainController : public QObject, public platform::ToolbarDelegate {
    Q_OBJECT
public:
    // The controller of the program's window, on the program's log.
    MainController();
    // For tests: the same window on the log at `logPath`.
    explicit MainController(const QString &logPath);
    ~MainController() override;

    void reloadData();
    void filterData();
    int numberOfRowsInTableView(QTableView *tableView) const;
    QString tableViewObjectValueForTableColumnRow(QTableView *tableView, const QString &tableColumn,
                                                  int row) const;
    void windowDidBecomeMain();
    void awakeFromNib();
    QStringList toolbarAllowedItemIdentifiers(platform::CustomizableToolBar *toolbar) override;
    QStringList toolbarDefaultItemIdentifiers(platform::CustomizableToolBar *toolbar) override;
    void controlTextDidChange(QLineEdit *field);
    std::unique_ptr<platform::ToolbarItem> toolbarItemForItemIdentifierWillBeInsertedIntoToolbar(
        platform::CustomizableToolBar *toolbar, const QString &itemIdentifier, bool flag) override;

    // Puts the selected rows on the clipboard, one line each, values separated by tabs.
    void copySelectedRows() const;

    // Following: while on, lines appended to the log are read, parsed, filtered and shown
    // as they come, and the table stays at the newest entry. followLog() takes what is new
    // now; the file's change notices call it.
    void setFollowing(bool following);
    bool isFollowing() const;
    void followLog();
    // True while following is on but the table is scrolled away from its last row: new
    // lines are taken and counted, and the view stays where the user reads.
    bool isFollowPaused() const;
    void setIgnoreCase(bool ignoreCase);
    void setLevelFilter(LevelFilter levels);
    void setDetailShown(bool shown);
    // Reads the log's rotations before it from the next load on (a load follows at once).
    void setIncludeRotated(bool include);
    // Selects the next (or previous) shown entry whose level reads as an error or a warning
    // after (before) the current row, going on from the other end when there is none; the
    // status says when it went round, or that none is shown.
    void selectNextProblem(bool forward);
    QAction *followAction() const { return m_followAction; }
    QAction *ignoreCaseAction() const { return m_ignoreCaseAction; }
    QAction *detailAction() const { return m_detailAction; }
    QAction *includeRotatedAction() const { return m_includeRotatedAction; }
    QList<QAction *> levelActions() const;

    // The width of the time column, fitted to the time stamps in the table's font.
    int timeColumnWidth() const;

    QMainWindow *mainWindow() const { return window; }
    QLineEdit *searchField() const;
    platform::CustomizableToolBar *toolbar() const { return m_toolbar; }
    const FilteredLog &log() const { return m_log; }
    bool isFirstExposure() const { return firstexposure; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The sheet's details of a load that failed: the file and, where it can be told, why.
    QString loadFailureDetails(const ReadResult &result) const;
    void wireWindow();
    void fitTimeColumn();
    void wireNewActions();
    void setProgress(int value, const QString &status);
    void showCounts();
    void showDetail();
    bool isAtEnd() const;
    void showFollowState();
    QToolButton *toolButtonFor(QAction *action);

    // Outlets.
    QTableView *maintable = nullptr;
    QProgressBar *pbar = nullptr;
    QLabel *ptext = nullptr;
    QMainWindow *window = nullptr;
    QWidget *searchItemView = nullptr;
    // Model.
    FilteredLog m_log;
    bool firstexposure = true;

    std::unique_ptr<QMainWindow> m_window;
    std::unique_ptr<Ui::MainWindow> m_ui;
    LogTableModel *m_model = nullptr;
    platform::CustomizableToolBar *m_toolbar = nullptr;

    QLabel *m_levelText = nullptr;
    QLabel *m_skippedText = nullptr;
    QLabel *m_followText = nullptr;
    QLabel *m_noteText = nullptr; // what the last step from error to error said
    QPlainTextEdit *m_detailView = nullptr;
    QAction *m_followAction = nullptr;
    QAction *m_ignoreCaseAction = nullptr;
    QAction *m_detailAction = nullptr;
    QAction *m_includeRotatedAction = nullptr;
    QActionGroup *m_levelGroup = nullptr;
    QToolButton *m_followButton = nullptr;
    QToolButton *m_ignoreCaseButton = nullptr;
    QToolButton *m_detailButton = nullptr;
    QToolButton *m_includeRotatedButton = nullptr;
    QComboBox *m_levelBox = nullptr;
};

} // namespace journalviewer
