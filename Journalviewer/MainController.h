// The log window's controller: loads the log, filters it by the search field's terms,
// feeds the table and makes the toolbar's items.
#pragma once

#include "LogFilter.h"
#include "LogParser.h"

#include <CustomizableToolBar.h>

#include <QObject>
#include <QString>

#include <memory>

class QLabel;
class QLineEdit;
class QMainWindow;
class QProgressBar;
class QTableView;

namespace Ui {
class MainWindow;
}

namespace journalviewer {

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
    // How the level of the shown row reads (for its colour).
    LevelKind levelKindOfRow(int row) const;

    QMainWindow *mainWindow() const { return window; }
    QLineEdit *searchField() const;
    platform::CustomizableToolBar *toolbar() const { return m_toolbar; }
    const LogData &entries() const { return data; }
    const ShownList &shownEntries() const { return filtered; }
    bool isFirstExposure() const { return firstexposure; }

private:
    void wireWindow();
    void setProgress(int value, const QString &status);

    // Outlets.
    QTableView *maintable = nullptr;
    QProgressBar *pbar = nullptr;
    QLabel *ptext = nullptr;
    QMainWindow *window = nullptr;
    QWidget *searchItemView = nullptr;
    // Model.
    LogData data;
    ShownList filtered;
    bool firstexposure = true;
    QString searchString;

    QString m_logPath;
    std::unique_ptr<QMainWindow> m_window;
    std::unique_ptr<Ui::MainWindow> m_ui;
    LogTableModel *m_model = nullptr;
    platform::CustomizableToolBar *m_toolbar = nullptr;
    LogFilter m_filter;
};

} // namespace journalviewer
