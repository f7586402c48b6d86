#pragma once
// The main window: explorer and a collapsible lower form pane on the left, the main form pane
// on the right, the short and full menus, two toolbars and the status bar. It hands the
// workers' end reports to the document, which carries out an action that waited for them.
#include <QMainWindow>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "aerotally/doc/DocumentListener.h"
#include "aerotally/publish/ImportSteps.h"
#include "aerotally/ui/explorer/NodeSelection.h"
#include "aerotally/ui/window/MenuLayout.h"

class ApplicationLink;
class CBasicForm;
class CDBObject;
class CLeftView;
class QAction;
class QLabel;
class QProgressDialog;
class QSplitter;
class QTimer;
class QToolBar;
class QtMainWindowLink;

namespace explorer {
struct Node;
}

// How the window makes the form of a node kind; forms of the same class name are reused.
struct FormClass {
    std::string name;
    std::function<CBasicForm*()> create;
};

class CMainFrame : public QMainWindow, public DocumentListener, public ImportHost {
    Q_OBJECT
public:
    explicit CMainFrame(ApplicationLink& app, QWidget* parent = nullptr);
    ~CMainFrame() override;

    ApplicationLink& App() { return m_app; }
    CLeftView* GetExplorer() const { return m_explorer; }
    CBasicForm* GetFormPane(bool lower) const { return lower ? m_lowerForm : m_mainForm; }
    CBasicForm* GetMainPane() const { return m_mainForm; }
    CBasicForm* GetLowerPane() const { return m_lowerForm; }
    // The recordset of the record form in the main pane; null for any other form.
    CDBObject* GetMainRecordset() const;

    // Shows a form of the class in a pane and attaches it to the explorer node; false when the
    // shown form refuses to be left or the new one cannot be attached.
    bool ShowView(FormPane where, CLeftView* explorer, explorer::Node* item, const FormClass& form, int key, int extra);
    bool ShowMainView(CLeftView* explorer, explorer::Node* item, const FormClass& form, int key, int extra)
    {
        return ShowView(FormPane::Main, explorer, item, form, key, extra);
    }
    bool ShowLowerView(CLeftView* explorer, explorer::Node* item, const FormClass& form, int key, int extra)
    {
        return ShowView(FormPane::Lower, explorer, item, form, key, extra);
    }
    bool ClearLowerPane(CLeftView* explorer);

    // The form shown for a node being selected (data of the node, its parent and grandparent);
    // false refuses the selection.
    bool SelectNode(uint32_t data, uint32_t parentData, uint32_t grandData, CLeftView* explorer, explorer::Node* item);
    // The pilot of a result (0 when there is none): a pilot-in-task node shows its pilot.
    int GetResultPilot(int resPk);
    // Makes the form class available to node selection; classes nobody registered show the
    // blank form.
    void RegisterForm(FormClass form);

    // Callable from any thread: the text goes to the status bar.
    static void SetStatusText(std::string_view text);
    // Interface thread only.
    void ShowStatusText(const std::string& text);
    QString StatusText() const;

    void EnableCommand(Command command, bool enable);
    void ShowFullMenu(bool full);
    using DocumentListener::ShowFullMenu;
    const MenuState& Menus() const { return m_menus; }
    QAction* Action(Command command) const;

    // A worker has reported its end (any worker, from its own thread through the window link).
    void OnWorkerFinished(const std::string& worker);

    void SetFreeingMemory(bool freeing) { m_freeingMemory = freeing; }

    // File commands.
    void FileNew() override;
    // Writes a new competition at the path (".aer" added when missing) and opens it.
    bool NewNamedDatabase(const std::string& path);
    void FileOpen();
    // File > Export > "XML Scores...": the whole competition's XML file.
    void ExportXmlScores();
    bool OpenNamedDatabase(const std::string& path);
    bool CloseDocumentNow();
    void UpdateRecentFiles();

    // What the document asks of the window.
    std::optional<std::string> AskNewDatabasePath() override;
    std::optional<std::string> AskOpenDatabasePath() override;
    void CloseCompetition() override;
    void ShowFullMenu() override { ShowFullMenu(true); }
    void RebuildTree() override;
    void SelectProgramNode() override;
    void PathChanged(std::string_view path) override;
    void ShowWaitCursor(bool show) override;
    void ShowStopProgress(std::string_view text, int waited, int limit) override;
    void DocumentClosed() override;
    void CloseProgram() override { close(); }

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void CreateActions();
    void FillMenuBar(const std::vector<MenuEntry>& entries);
    QToolBar* MakeToolBar(const QString& name, const std::vector<Command>& commands);
    void CreateStatusBar();
    void RunCommand(Command command);
    // The Edit and View commands the explorer carries out; false for any other command.
    bool ForwardToExplorer(Command command);
    void UpdateFtpIndicator();
    // Says once, as soon as it is seen, that the open file was replaced or removed on disk.
    void CheckFileOnDisk();

    ApplicationLink& m_app;
    QSplitter* m_outerSplitter = nullptr;
    QSplitter* m_innerSplitter = nullptr;
    CLeftView* m_explorer = nullptr;
    CBasicForm* m_mainForm = nullptr;
    CBasicForm* m_lowerForm = nullptr;
    QLabel* m_statusPane = nullptr;
    QLabel* m_ftpIndicator = nullptr;
    QToolBar* m_shortToolBar = nullptr;
    QToolBar* m_fullToolBar = nullptr;
    QTimer* m_idleTimer = nullptr;
    std::map<Command, QAction*> m_actions;
    std::map<std::string, FormClass> m_forms;
    MenuState m_menus;
    std::unique_ptr<QtMainWindowLink> m_link;
    bool m_freeingMemory = false;
    // Shown while a close waits for the jobs it stopped.
    std::unique_ptr<QProgressDialog> m_stopProgress;
    bool m_shown = false;
    bool m_saidFileReplaced = false;  // for the competition open now
};
