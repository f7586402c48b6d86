/*
 * Builds the main window and routes what the user does in it. A menu or toolbar action reaches
 * RunCommand, which handles it here, hands it to the explorer or tries the import and export
 * commands. A node chosen in the explorer comes to SelectNode, which has ShowView put the matching
 * forms into the main and lower panes. Menus and toolbars share one set of actions, which must
 * exist before either is built. A timer refreshes the FTP mark and checks the database file four
 * times a second.
 */
#include "aerotally/ui/window/MainFrame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QMenuBar>
#include <QProgressDialog>
#include <QShowEvent>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <algorithm>

#include "aerotally/doc/CAerotallyApp.h"
#include "aerotally/doc/CAerotallyDoc.h"
#include "aerotally/publish/CompetitionXml.h"
#include "aerotally/publish/FsExchange.h"
#include "aerotally/publish/ImportSteps.h"
#include "aerotally/records/results/CDBResult.h"
#include "aerotally/store/CompetitionFolder.h"
#include "aerotally/ui/explorer/ExplorerIcons.h"
#include "aerotally/ui/explorer/ExplorerModel.h"
#include "aerotally/ui/explorer/LeftView.h"
#include "aerotally/ui/forms/BasicForm.h"
#include "aerotally/ui/forms/DBObjectForm.h"
#include "aerotally/ui/forms/QtText.h"
#include "aerotally/ui/window/ApplicationLink.h"
#include "aerotally/ui/window/FileCommands.h"
#include "aerotally/ui/window/QtServices.h"
#include "aerotally/ui/window/WaitCursor.h"
#include "file/FileChooser.h"
#include "platform/Profile.h"
#include "platform/Prompt.h"
#include "platform/Text.h"
#include "platform/Trace.h"

namespace {

constexpr int kLeftColumn = 350;
constexpr int kPaneMinimum = 100;
// QSplitter fits the sizes it is given to the room it has, so this value only has to outweigh its
// neighbour; it is no real height or width.
constexpr int kWholeColumn = 9999;

// Fills a pane that has nothing to show, and stands in the main pane for a form that is not
// registered.
const FormClass kBlankForm{"CBlankForm", [] { return new CBlankForm; }};

// The picture of a toolbar button: a standard icon where one fits, else an explorer picture.
QIcon CommandIcon(Command command)
{
    QStyle* style = QApplication::style();
    namespace img = explorer::image;
    switch (command) {
    case Command::FileNew: return style->standardIcon(QStyle::SP_FileIcon);
    case Command::FileOpen: return style->standardIcon(QStyle::SP_DialogOpenButton);
    case Command::Refresh: return style->standardIcon(QStyle::SP_BrowserReload);
    case Command::NewScoringMethod: return ExplorerIcons::Pair(img::Calculator);
    case Command::NewOveralls: return ExplorerIcons::Pair(img::Sum);
    case Command::NewFlightView: return ExplorerIcons::Pair(img::Magnifier);
    case Command::NewManufacturer: return ExplorerIcons::Pair(img::Factory);
    case Command::NewGlider: return ExplorerIcons::Pair(img::Wing);
    case Command::NewAttribute: return ExplorerIcons::Pair(img::ClosedFolder);
    case Command::NewPilot: return ExplorerIcons::Pair(img::Face);
    case Command::NewEvent: return ExplorerIcons::Pair(img::Trophy);
    case Command::NewWaypoint: return ExplorerIcons::Pair(img::Signpost);
    case Command::NewTask: return ExplorerIcons::Pair(img::Stopwatch);
    case Command::AddWptToTask: return ExplorerIcons::Pair(img::DocumentTick);
    case Command::Delete: return ExplorerIcons::Pair(img::RedCross);
    case Command::GoToUpload: return ExplorerIcons::Pair(img::InstrumentIn);
    case Command::GoToDownload: return ExplorerIcons::Pair(img::InstrumentOut);
    case Command::LiveTracking: return ExplorerIcons::Pair(img::Mast);
    case Command::ProduceScores: return ExplorerIcons::Pair(img::Gear);
    case Command::PostCommentary: return ExplorerIcons::Pair(img::BlueWindow);
    default: return {};
    }
}

// A new competition's file: ".aer" (any case) is added when missing.
std::string WithDatabaseExtension(const std::string& path)
{
    // "cup" becomes "cup.aer", "cup.AER" stays as it is, and "cup.xml" becomes "cup.xml.aer",
    // since another extension is not replaced.
    return text::EndsWithNoCase(path, CompetitionFolder::kDatabaseExtension)
               ? path
               : path + std::string(CompetitionFolder::kDatabaseExtension);
}

}  // namespace

CMainFrame::CMainFrame(ApplicationLink& app, QWidget* parent) : QMainWindow(parent), m_app(app)
{
    setObjectName("CMainFrame");
    setWindowTitle("Aerotally");

    // The order matters: the toolbars only look up actions, and ShowFullMenu fills the menu bar
    // from the actions and shows or hides both toolbars. It also reads the recent files, so the
    // application link must already answer when the window is constructed.
    CreateActions();
    m_shortToolBar = MakeToolBar("Standard", menus::ShortToolbar());
    m_fullToolBar = MakeToolBar("Competition", menus::FullToolbar());
    ShowFullMenu(false);
    CreateStatusBar();

    m_outerSplitter = new QSplitter(Qt::Horizontal, this);
    m_outerSplitter->setObjectName("outerSplitter");
    m_outerSplitter->setChildrenCollapsible(false);
    m_innerSplitter = new QSplitter(Qt::Vertical, m_outerSplitter);
    m_innerSplitter->setObjectName("innerSplitter");
    m_innerSplitter->setMinimumWidth(kPaneMinimum);
    m_explorer = new CLeftView(this, m_innerSplitter);
    m_explorer->setMinimumHeight(kPaneMinimum);
    m_lowerForm = new CBlankForm(m_innerSplitter);
    // Only the lower pane may collapse; that is how a blank lower form disappears while the
    // explorer stays visible.
    m_innerSplitter->setCollapsible(0, false);
    m_innerSplitter->setCollapsible(1, true);
    m_mainForm = new CBlankForm(m_outerSplitter);
    m_outerSplitter->setStretchFactor(0, 0);
    m_outerSplitter->setStretchFactor(1, 1);
    m_outerSplitter->setSizes({kLeftColumn, kWholeColumn});
    m_innerSplitter->setSizes({kWholeColumn, 0});
    setCentralWidget(m_outerSplitter);
    m_mainForm->OnInitialUpdate();

    // The callbacks capture this window, so the link must not stay installed after the window is
    // gone; the destructor sees to that.
    m_link = std::make_unique<QtMainWindowLink>(
        this, [this](const std::string& text) { ShowStatusText(text); },
        [this](const std::string& worker) { OnWorkerFinished(worker); },
        [this](bool freeing) { SetFreeingMemory(freeing); });
    MainWindowLinkService::Install(m_link.get());

    m_idleTimer = new QTimer(this);
    connect(m_idleTimer, &QTimer::timeout, this, &CMainFrame::UpdateFtpIndicator);
    connect(m_idleTimer, &QTimer::timeout, this, &CMainFrame::CheckFileOnDisk);
    m_idleTimer->start(250);

    m_explorer->OnInitialUpdate();
    // A competition may already be open when the window is made; it then gets the full menu at
    // once.
    if (m_app.IsDocumentOpen())
        ShowFullMenu(true);
}

CMainFrame::~CMainFrame()
{
    // The link is withdrawn only while it is still the installed one. If another has been
    // installed since, that one has to stay.
    if (&MainWindowLinkService::Get() == m_link.get())
        MainWindowLinkService::Install(nullptr);
}

// Makes one action for each command and keeps it in m_actions. Because menus and toolbars share
// it, enabling, checking or renaming an action shows in all of them at once.
void CMainFrame::CreateActions()
{
    const auto add = [this](Command command, std::string_view menuText) {
        // The first text met for a command wins. The full menu is walked first, then the short
        // one, then the full toolbar, so a toolbar text is used only for a command that neither
        // menu has.
        if (m_actions.contains(command))
            return;
        std::string_view text = menuText;
        std::string_view keys;
        // The menu text carries its shortcut after a tab: "Open\tCtrl+O" gives the text "Open" and
        // the shortcut Ctrl+O.
        if (const size_t tab = menuText.find('\t'); tab != std::string_view::npos) {
            text = menuText.substr(0, tab);
            keys = menuText.substr(tab + 1);
        }
        auto* action = new QAction(ToQString(text), this);
        if (!keys.empty())
            action->setShortcut(QKeySequence(ToQString(keys)));
        const std::string_view tip = menus::StatusTip(command);
        // One string holds both tips: the part before the line break goes to the status bar, the
        // part after it to the tooltip. A tip without a line break sets neither. An action with no
        // menu text of its own takes the tooltip as its text.
        if (const size_t newline = tip.find('\n'); newline != std::string_view::npos) {
            action->setStatusTip(ToQString(tip.substr(0, newline)));
            action->setToolTip(ToQString(tip.substr(newline + 1)));
            if (text.empty())
                action->setText(ToQString(tip.substr(newline + 1)));
        }
        action->setIcon(CommandIcon(command));
        action->setIconVisibleInMenu(false);
        connect(action, &QAction::triggered, this, [this, command] { RunCommand(command); });
        m_actions[command] = action;
    };
    // A lambda cannot refer to itself by name, so it is passed to itself as self and can follow
    // submenus to any depth. An entry without a command makes no action, but its items are still
    // walked.
    const auto walk = [&add](const std::vector<MenuEntry>& entries, auto& self) -> void {
        for (const MenuEntry& entry : entries) {
            if (entry.command != Command::None)
                add(entry.command, entry.text);
            self(entry.items, self);
        }
    };
    walk(menus::Full(), walk);
    walk(menus::Short(), walk);
    // The short toolbar is not walked here, so each of its commands must also be in a menu or on
    // the full toolbar; otherwise MakeToolBar would be handed a null action.
    for (Command command : menus::FullToolbar())
        if (command != Command::None)
            add(command, menus::Text(command));
    // This entry is added by hand, and FillMenuBar places it after the third recent file by hand
    // as well.
    add(Command::RecentFile4, "Recent File 4");
    // There is no help file to show.
    m_actions[Command::HelpTopics]->setEnabled(false);
    // Both commands must be in one of the lists above: indexing the map with an unknown command
    // would insert a null action and then use it.
    for (Command command : {Command::ViewToolbar, Command::ViewStatusBar}) {
        m_actions[command]->setCheckable(true);
        m_actions[command]->setChecked(true);
    }
}

QAction* CMainFrame::Action(Command command) const
{
    // Searching with find gives null for an unknown command and leaves the map as it is, where
    // indexing would insert an empty entry.
    const auto it = m_actions.find(command);
    return it == m_actions.end() ? nullptr : it->second;
}

// Fills the menu bar anew from the entries. An entry with items becomes a submenu, even if it also
// has a command; one with neither items nor a command becomes a separator. The actions belong to
// the window, so they survive the clearing and are used again.
void CMainFrame::FillMenuBar(const std::vector<MenuEntry>& entries)
{
    const auto fill = [this](QMenu* menu, const std::vector<MenuEntry>& items, auto& self) -> void {
        for (const MenuEntry& item : items) {
            if (!item.items.empty())
                self(menu->addMenu(ToQString(item.text)), item.items, self);
            else if (item.command == Command::None)
                menu->addSeparator();
            else {
                menu->addAction(Action(item.command));
                if (item.command == Command::RecentFile3)
                    menu->addAction(Action(Command::RecentFile4));
            }
        }
    };
    menuBar()->clear();
    for (const MenuEntry& entry : entries)
        fill(menuBar()->addMenu(ToQString(entry.text)), entry.items, fill);
    // The actions start with the fixed texts of the menu table; this puts the current file names
    // in their place.
    UpdateRecentFiles();
}

QToolBar* CMainFrame::MakeToolBar(const QString& name, const std::vector<Command>& commands)
{
    QToolBar* bar = addToolBar(name);
    bar->setObjectName(name);
    bar->setIconSize(QSize(16, 16));
    for (Command command : commands) {
        if (command == Command::None)
            bar->addSeparator();
        else
            bar->addAction(Action(command));
    }
    return bar;
}

void CMainFrame::CreateStatusBar()
{
    m_statusPane = new QLabel(this);
    m_statusPane->setObjectName("statusText");
    statusBar()->addWidget(m_statusPane, 1);
    // Caps, Num and Scroll lock indicators have no portable source under Qt and are left out.
    m_ftpIndicator = new QLabel(this);
    m_ftpIndicator->setObjectName("ftpIndicator");
    // Room for the mark is kept while the label is empty, so the status bar does not shift when
    // the mark appears.
    m_ftpIndicator->setMinimumWidth(QFontMetrics(m_ftpIndicator->font()).horizontalAdvance("FTP") + 8);
    statusBar()->addPermanentWidget(m_ftpIndicator);
}

void CMainFrame::UpdateFtpIndicator()
{
    // Polled by the timer, so the mark follows the connection with a delay of about a quarter of a
    // second. The connection is asked for only while a competition is open.
    m_ftpIndicator->setText(m_app.IsDocumentOpen() && m_app.HasFtpConnection() ? "FTP" : "");
}

void CMainFrame::CheckFileOnDisk()
{
    Database* database = m_app.IsDocumentOpen() ? m_app.GetDatabase() : nullptr;
    // Once the warning has been given, the check stays off until CloseCompetition clears the flag
    // for the next competition.
    if (database == nullptr || m_saidFileReplaced)
        return;
    try {
        database->CheckFileOnDisk();
    } catch (const DBException& e) {
        // The message stays up while the timer runs on: it is said once.
        m_saidFileReplaced = true;
        ShowMessage(e.GetErrorMessage(), PromptIcon::Error);
    }
}

// Switches between the short menu, for when no competition is open, and the full one. At most one
// of the two toolbars is visible, and neither is while the View Toolbar action is unchecked.
void CMainFrame::ShowFullMenu(bool full)
{
    FillMenuBar(full ? menus::Full() : menus::Short());
    m_menus.ShowFull(full);
    m_shortToolBar->setVisible(!full && Action(Command::ViewToolbar)->isChecked());
    m_fullToolBar->setVisible(full && Action(Command::ViewToolbar)->isChecked());
    // No node has been chosen at this point, so the two commands that need a suitable one start
    // disabled; SelectNode enables them when the selection allows it.
    if (full) {
        EnableCommand(Command::Delete, false);
        EnableCommand(Command::AddWptToTask, false);
    }
}

// Changes the stored menu state and the shared action together so that they agree. A command
// without an action changes the stored state only.
void CMainFrame::EnableCommand(Command command, bool enable)
{
    m_menus.Enable(command, enable);
    if (QAction* action = Action(command))
        action->setEnabled(enable);
}

void CMainFrame::UpdateRecentFiles()
{
    const std::vector<std::string> files = m_app.RecentFiles();
    const Command recent[] = {Command::RecentFile1, Command::RecentFile2, Command::RecentFile3, Command::RecentFile4};
    // With two files the first two entries show them and the other two are hidden; with none, only
    // the first stays visible, greyed. The ampersand makes the number the entry's access key, as
    // in "&1 cup.aer".
    for (size_t i = 0; i < std::size(recent); ++i) {
        QAction* action = Action(recent[i]);
        if (i < files.size()) {
            action->setText(QString("&%1 %2").arg(i + 1).arg(QString::fromStdString(files[i])));
            action->setVisible(true);
            action->setEnabled(true);
        } else {
            // An empty list shows one greyed entry.
            action->setText("Recent File");
            action->setVisible(i == 0 && files.empty());
            action->setEnabled(false);
        }
    }
}

// Puts a form into a pane and attaches it to a node and a record key. The form now in the pane is
// detached first and may refuse; then nothing is replaced and the result is false. A form of the
// same class is normally kept and attached to the new record instead of being made again.
bool CMainFrame::ShowView(FormPane where, CLeftView* explorer, explorer::Node* item, const FormClass& form, int key,
                          int extra)
{
    const bool lower = where == FormPane::Lower;
    // This is a reference to the member itself, so assigning the new form below updates
    // m_lowerForm or m_mainForm.
    CBasicForm*& pane = lower ? m_lowerForm : m_mainForm;
    if (pane == nullptr || !pane->Detach())
        return false;
    // The upload and download forms are made anew even when already shown, and so is any form
    // while the explorer is forced.
    const bool remake = pane->ClassName() != form.name || form.name == "CUploadForm" || form.name == "CDownloadForm" ||
                        (explorer != nullptr && explorer->IsForced());
    if (remake) {
        CBasicForm* made = form.create();
        QSplitter* splitter = lower ? m_innerSplitter : m_outerSplitter;
        // Index 1 is right for both splitters: the lower form sits below the explorer, the main
        // form to the right of the inner splitter. The splitter takes over the new form and gives
        // the old one back without a parent, so it must be hidden and deleted here.
        QWidget* old = splitter->replaceWidget(1, made);
        if (old != nullptr) {
            old->hide();
            // Deletion waits for the event loop, because this call may have started in an event of
            // the old form, which must still exist when control returns to it.
            old->deleteLater();
        }
        pane = made;
        if (lower) {
            // A blank lower pane collapses; any other form takes the column below a small explorer.
            if (form.name == kBlankForm.name)
                m_innerSplitter->setSizes({kWholeColumn, 0});
            else
                m_innerSplitter->setSizes({kPaneMinimum, kWholeColumn});
        }
        // Runs once for each form made, after it has its place in the splitter and before it is
        // attached to a record.
        made->OnInitialUpdate();
    }
    return pane->Attach(explorer, item, key, extra);
}

bool CMainFrame::ClearLowerPane(CLeftView* explorer)
{
    return ShowLowerView(explorer, nullptr, kBlankForm, 1, 0);
}

// Registering a name again replaces the earlier entry. The name must equal what the form's
// ClassName() returns: ShowView compares the two, and a mismatch would make the form anew at each
// selection.
void CMainFrame::RegisterForm(FormClass form)
{
    std::string name = form.name;
    m_forms[std::move(name)] = std::move(form);
}

bool CMainFrame::SelectNode(uint32_t data, uint32_t parentData, uint32_t grandData, CLeftView* explorer,
                            explorer::Node* item)
{
    // The selection is worked out from the node's data and that of the two levels above it. The
    // callback lets it look up the pilot of a result when it needs one.
    const NodeSelection selection = NodeSelection::For(data, parentData, grandData, CurrentProfile(),
                                                       [this](int resPk) { return GetResultPilot(resPk); });
    // The commands are set before the selectable test, so they follow the node even when it shows
    // no form.
    EnableCommand(Command::Delete, selection.enableDelete);
    EnableCommand(Command::NewGlider, selection.enableNewGlider);
    EnableCommand(Command::AddWptToTask, selection.enableAddWaypoint);
    if (!selection.selectable)
        return false;
    // The forms are shown in the order requested. The first refusal ends the loop with false, and
    // forms shown before it stay in their panes. A lower form that is not registered is passed
    // over, leaving the lower pane unchanged.
    for (const FormRequest& request : selection.forms) {
        const auto registered = m_forms.find(request.formClass);
        if (registered == m_forms.end()) {
            // Until its module registers the form, the main pane shows the blank form for it.
            if (request.pane == FormPane::Lower)
                continue;
            if (!ShowMainView(explorer, item, kBlankForm, request.key, request.extra))
                return false;
            continue;
        }
        if (!ShowView(request.pane, explorer, item, registered->second, request.key, request.extra))
            return false;
    }
    return true;
}

// Gives the pilot key of a result, or 0 when no database is open or no result has that key.
int CMainFrame::GetResultPilot(int resPk)
{
    Database* database = m_app.GetDatabase();
    if (database == nullptr)
        return 0;
    CDBResult result(database);
    result.OpenOne(resPk);
    return result.IsEOF() ? 0 : result.m_pilPk;
}

void CMainFrame::SetStatusText(std::string_view text)
{
    // The text goes through the installed link and not straight to the label; with this window's
    // link installed, it comes back to ShowStatusText.
    MainWindowLinkService::Get().PostStatusText(text);
}

void CMainFrame::ShowStatusText(const std::string& text)
{
    if (m_statusPane == nullptr)
        return;
    // One line in the status bar: the texts may end with a line break.
    QString shown = QString::fromStdString(text);
    // "\r\n" has to be replaced before "\n", or a carriage return would be left beside each space.
    // "Saved\r\n" becomes "Saved " and is then trimmed to "Saved".
    shown.replace("\r\n", " ").replace('\n', ' ');
    m_statusPane->setText(shown.trimmed());
    // Draws at once. A long action on this thread would otherwise keep the new text from appearing
    // until it ended.
    m_statusPane->repaint();
}

QString CMainFrame::StatusText() const
{
    return m_statusPane->text();
}

// The worker's name is not used; the application link is only told that one has ended.
void CMainFrame::OnWorkerFinished(const std::string&)
{
    Trace("Thread finished\r\n");
    m_app.OnWorkerFinished();
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    Trace("OnClose()\r\n");
    // The question comes before the workers are stopped, so that a No leaves them running.
    // Ignoring the event keeps the window open, here and when StopThreads refuses.
    if (m_freeingMemory &&
        ShowMessage("Aerotally is freeing memory used in previous operations.\r\n\r\nAre you sure you wish to "
                    "close the program?",
                    PromptIcon::Warning, PromptButtons::YesNo) != PromptAnswer::Yes) {
        event->ignore();
        return;
    }
    if (!m_app.StopThreads()) {
        event->ignore();
        return;
    }
    event->accept();
}

void CMainFrame::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (m_shown) {
        // Closed and shown again by the program (a restore from the task bar is spontaneous): the
        // program did not end.
        if (!event->spontaneous())
            m_app.QuitWithdrawn();
        return;
    }
    // The sizes are set at the first show only, so later shows keep what the user has dragged. A
    // window 1200 wide gives the main pane 850; one 400 wide would leave 50, so the minimum of 100
    // is used.
    m_shown = true;
    // The splitters learn their sizes once the window has its own.
    m_outerSplitter->setSizes({kLeftColumn, std::max(kPaneMinimum, width() - kLeftColumn)});
}

void CMainFrame::FileNew()
{
    m_app.FileNew();
}

bool CMainFrame::NewNamedDatabase(const std::string& path)
{
    return m_app.CreateDatabase(WithDatabaseExtension(path));
}

void CMainFrame::FileOpen()
{
    m_app.FileOpen();
}

void CMainFrame::ExportXmlScores()
{
    CAerotallyDoc* doc = GetApp().GetDocument();
    Database* database = m_app.GetDatabase();
    if (doc == nullptr || database == nullptr)
        return;
    // The results gate is asked before the file name, so the user does not choose a file for an
    // export that will not take place.
    const std::optional<PassedEvent> passed = ResultsGate::EventOrSay(*database, CompetitionXml::kWholeCompetition);
    if (!passed)
        return;
    const std::optional<std::string> path =
        FileChooserService::Get().ChooseSave(CompetitionXml::kSaveTitle, CompetitionXml::kFilter,
                                             doc->Folder().BuildPath(0, 0, CompetitionXml::kDefaultFile), "xml");
    if (!path)
        return;
    // The wait cursor starts after the dialog has closed and lasts until the function is left, by
    // return or by exception.
    const WaitCursor wait;
    SaveCompetitionXml(*database, *passed, *path);
}

bool CMainFrame::OpenNamedDatabase(const std::string& path)
{
    return m_app.OpenDatabase(path);
}

bool CMainFrame::CloseDocumentNow()
{
    return m_app.CloseDocument();
}

// None means the user cancelled. Otherwise the path already has the database extension and can be
// used as it is.
std::optional<std::string> CMainFrame::AskNewDatabasePath()
{
    const std::optional<std::string> path =
        FileChooserService::Get().ChooseSave(kNewDatabaseTitle, kNewDatabaseFilter, kNewDatabaseName, {});
    if (!path)
        return std::nullopt;
    return WithDatabaseExtension(*path);
}

std::optional<std::string> CMainFrame::AskOpenDatabasePath()
{
    return FileChooserService::Get().ChooseOpen(kOpenDatabaseTitle, kNewDatabaseFilter);
}

void CMainFrame::CloseCompetition()
{
    // The next competition's file must be able to raise its own warning.
    m_saidFileReplaced = false;
    m_explorer->CloseCompetition();
}

void CMainFrame::RebuildTree()
{
    m_explorer->Rebuild();
}

void CMainFrame::SelectProgramNode()
{
    m_explorer->SelectNode(m_explorer->Model().ProgramNode());
}

// The caption follows the shown form's title; the recent files follow the path.
void CMainFrame::PathChanged(std::string_view)
{
    UpdateRecentFiles();
}

// Qt keeps override cursors on a stack, so each call with true needs one matching call with false;
// a missing one leaves the wait cursor up.
void CMainFrame::ShowWaitCursor(bool show)
{
    if (show)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

// Shows how long the program has waited for its jobs to stop. The first call makes the dialog,
// later calls update it, and a limit of 0 removes it. With 3 waited out of a limit of 10 the bar
// stands at 30 percent.
void CMainFrame::ShowStopProgress(std::string_view text, int waited, int limit)
{
    if (limit == 0) {
        m_stopProgress.reset();
        return;
    }
    if (m_stopProgress == nullptr) {
        m_stopProgress = std::make_unique<QProgressDialog>(this);
        m_stopProgress->setObjectName("StopProgress");
        m_stopProgress->setWindowTitle(ToQString(Prompt::kCaption));
        // Without a button there is no way offered to break off the wait from the dialog.
        m_stopProgress->setCancelButton(nullptr);
        m_stopProgress->setWindowModality(Qt::WindowModal);
        // By default the dialog would reset and hide itself on reaching the limit, although jobs
        // may still be stopping. With both turned off it stays until a call with limit 0.
        m_stopProgress->setAutoReset(false);
        m_stopProgress->setAutoClose(false);
        // Qt otherwise holds a progress dialog back for a few seconds, and a short wait would
        // never show one.
        m_stopProgress->setMinimumDuration(0);
    }
    m_stopProgress->setLabelText(ToQString(text));
    m_stopProgress->setRange(0, limit);
    m_stopProgress->setValue(waited);
    // The jobs' last reports and questions reach the window meanwhile; the user's input waits.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void CMainFrame::DocumentClosed()
{
    // Closing the document ends the program, as its one document is gone.
    m_explorer->CloseCompetition();
    // This passes through closeEvent, which can still keep the window open. The explorer has been
    // emptied by then either way.
    close();
}

// Carries out a command from a menu or toolbar. Commands with a case of their own are handled
// first, then those in the explorer's table, then the imports and exports of RunFileCommand. A
// command that none of them takes is only written to the trace.
void CMainFrame::RunCommand(Command command)
{
    switch (command) {
    case Command::FileNew: FileNew(); break;
    case Command::FileOpen: FileOpen(); break;
    case Command::Exit: close(); break;
    case Command::RecentFile1:
    case Command::RecentFile2:
    case Command::RecentFile3:
    case Command::RecentFile4: {
        // The four recent file commands must follow one another in the enumeration: RecentFile3
        // less RecentFile1 gives index 2, the third file.
        const size_t index = static_cast<size_t>(command) - static_cast<size_t>(Command::RecentFile1);
        const std::vector<std::string> files = m_app.RecentFiles();
        // The list is read afresh and may be shorter than when the menu was filled; an index
        // beyond its end does nothing.
        if (index < files.size())
            OpenNamedDatabase(files[index]);
        break;
    }
    case Command::ViewToolbar: {
        // Qt switches a checkable action before it reports the trigger, so this is already the new
        // state. Only the toolbar that goes with the current menu is touched; ShowFullMenu reads
        // the same state when the menus change.
        const bool shown = Action(command)->isChecked();
        (m_menus.IsFull() ? m_fullToolBar : m_shortToolBar)->setVisible(shown);
        break;
    }
    case Command::ViewStatusBar: statusBar()->setVisible(Action(command)->isChecked()); break;
    case Command::About: ShowMessage(m_app.AboutText(), PromptIcon::Information); break;
    case Command::ExportXmlScores: ExportXmlScores(); break;
    case Command::ImportFs:
        if (CAerotallyDoc* doc = GetApp().GetDocument())
            FsExchange(*doc).OnImportFs(*this);
        break;
    // Export needs an open competition, while the import above asks only for a document.
    case Command::ExportFs:
        if (CAerotallyDoc* doc = GetApp().GetDocument(); doc != nullptr && doc->IsOpen())
            FsExchange(*doc).OnExportFs(m_explorer->GetCurrentEvent());
        break;
    default:
        if (ForwardToExplorer(command))
            break;
        if (CAerotallyDoc* doc = GetApp().GetDocument();
            doc != nullptr && RunFileCommand(command, *doc, *this, m_explorer->CurrentEvent()))
            break;
        // The remaining imports, exports and explorer commands come with their modules.
        Trace("Command %d has no handler yet\r\n", static_cast<int>(command));
        break;
    }
}

CDBObject* CMainFrame::GetMainRecordset() const
{
    // The cast gives null when the main pane shows a form that is not a CDBObjectForm, so callers
    // must expect null.
    auto* form = dynamic_cast<CDBObjectForm*>(m_mainForm);
    return form != nullptr ? form->GetRecordset() : nullptr;
}

// Runs a command that belongs to the explorer. True means the command was found in the table, even
// if it then failed with a database error, so RunCommand does not offer it to the file commands as
// well.
bool CMainFrame::ForwardToExplorer(Command command)
{
    // The table is built at the first call and maps each command to a CLeftView method without
    // arguments or result. A further explorer command of that shape needs only a line here.
    static const std::map<Command, void (CLeftView::*)()> kForwarded = {
        {Command::Refresh, &CLeftView::Rebuild},
        {Command::GoToUpload, &CLeftView::GoToUpload},
        {Command::GoToDownload, &CLeftView::GoToDownload},
        {Command::ProduceScores, &CLeftView::GoToTaskScores},
        {Command::PostCommentary, &CLeftView::GoToCommentary},
        {Command::LiveTracking, &CLeftView::GoToLiveTracking},
        {Command::NewEvent, &CLeftView::NewEvent},
        {Command::NewWaypoint, &CLeftView::NewWaypoint},
        {Command::NewTask, &CLeftView::NewTask},
        {Command::AddWptToTask, &CLeftView::AddWaypointToTask},
        {Command::NewAttribute, &CLeftView::NewAttributeValue},
        {Command::NewFlightView, &CLeftView::NewFlightView},
        {Command::Delete, &CLeftView::DeleteSelected},
        {Command::NewManufacturer, &CLeftView::NewManufacturer},
        {Command::NewGlider, &CLeftView::NewGlider},
        {Command::CleanUpGliders, &CLeftView::CleanUpGliders},
        {Command::NewScoringMethod, &CLeftView::NewScoringMethod},
        {Command::NewOveralls, &CLeftView::NewOveralls},
        {Command::NewPilot, &CLeftView::NewPilot},
        {Command::PilotTitleTitle, &CLeftView::SetPilotNameTitle},
        {Command::PilotTitleUpper, &CLeftView::SetPilotNameUpper},
        {Command::CleanUpPilots, &CLeftView::CleanUpPilots},
        {Command::CleanUpTracks, &CLeftView::CleanUpTracks},
        {Command::UpdateVersions, &CLeftView::UpdateVersions},
        {Command::CheckCivlIds, &CLeftView::RunCheckCivlIds},
    };
    const auto forwarded = kForwarded.find(command);
    if (forwarded == kForwarded.end())
        return false;
    try {
        (m_explorer->*forwarded->second)();
    } catch (const DBException& e) {
        // The command's own transaction has rolled back; the scorer learns why.
        ShowMessage(e.GetErrorMessage(), PromptIcon::Error);
    }
    return true;
}
