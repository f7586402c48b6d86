/*
 * Ties the controls of a form to one database record and writes the record back on each change the
 * user makes. BindControls lists pairs of control and record member; the list is built afresh for
 * every load and store, and m_loading marks the time in which controls are being filled. A change
 * signal leads to OnUserChange and by default to SaveRecord, which validates, stores the controls
 * into the recordset and updates it in a transaction. When the database fails the save, Reload
 * fills the controls from the record again. The recordset is opened on first use and dropped by
 * Detach.
 */
#include "aerotally/ui/forms/DBObjectForm.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "aerotally/db/CDBObject.h"
#include "aerotally/db/Database.h"
#include "aerotally/doc/CAerotallyApp.h"
#include "aerotally/doc/CAerotallyDoc.h"
#include "aerotally/records/tasks/ResultsGate.h"
#include "aerotally/ui/explorer/LeftView.h"
#include "aerotally/ui/forms/CtrlEdit.h"
#include "aerotally/ui/forms/ValidationMessage.h"
#include "aerotally/ui/window/WaitCursor.h"
#include "platform/Trace.h"

namespace {

constexpr int kMessageLines = 3;

}  // namespace

void FormBindings::Text(CCtrlEdit& edit, std::string& value)
{
    // Both lambdas hold references, so the control and the record member must outlive the
    // bindings. The callers here keep them in a local variable for one load or store.
    m_bindings.push_back({[&edit, &value] { edit.SetText(value); }, [&edit, &value] { value = edit.GetText(); }});
}

void FormBindings::Int(CCtrlEdit& edit, int& value)
{
    m_bindings.push_back({[&edit, &value] { edit.SetInt(value); }, [&edit, &value] { value = edit.GetInt(); }});
}

void FormBindings::Check(QCheckBox& box, bool& value)
{
    m_bindings.push_back({[&box, &value] { box.setChecked(value); }, [&box, &value] { value = box.isChecked(); }});
}

void FormBindings::Date(QDateTimeEdit& picker, COleDateTime& value)
{
    // setDateTime makes the picker announce a change, which is why loads run inside Loading.
    m_bindings.push_back({[&picker, &value] { picker.setDateTime(ToQDateTime(value)); },
                          [&picker, &value] { value = FromQDateTime(picker.dateTime()); }});
}

void FormBindings::Load() const
{
    for (const Binding& binding : m_bindings)
        binding.load();
}

void FormBindings::Store() const
{
    for (const Binding& binding : m_bindings)
        binding.store();
}

CDBObjectForm::CDBObjectForm(QWidget* parent) : CBasicForm(parent)
{
    auto* layout = new QVBoxLayout(this);
    // A body taller than the pane scrolls, so the message below it (why the form cannot be left)
    // always stays in sight.
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the body grow with the pane; without it the scroll area would keep the body at its own
    // size.
    scroll->setWidgetResizable(true);
    m_body = new QWidget(scroll);
    scroll->setWidget(m_body);
    layout->addWidget(scroll, 1);

    auto* foot = new QHBoxLayout;
    m_icon = new QLabel(this);
    m_icon->setObjectName("1327");
    const int size = style()->pixelMetric(QStyle::PM_SmallIconSize);
    m_icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(size, size));
    m_icon->setAlignment(Qt::AlignTop);
    m_icon->hide();
    foot->addWidget(m_icon, 0, Qt::AlignTop);
    m_message = new CCtrlEdit(CCtrlEdit::Lines::Multiple, this);
    m_message->setObjectName("1326");
    m_message->setReadOnly(true);
    // Three text lines plus the margin and frame above and below. With 15-pixel lines, a margin of
    // 4 and a frame of 1 that is 3 * 15 + 2 * (4 + 1) = 55 pixels.
    m_message->setFixedHeight(
        m_message->fontMetrics().lineSpacing() * kMessageLines +
        2 * (static_cast<int>(m_message->document()->documentMargin()) + m_message->frameWidth()));
    foot->addWidget(m_message, 1);
    layout->addLayout(foot);
}

// Defined here because the header only declares CDBObject, and unique_ptr needs the complete type
// to delete it.
CDBObjectForm::~CDBObjectForm() = default;

void CDBObjectForm::OnInitialUpdate()
{
    const WaitCursor wait;
    CDBObject* recordset = GetRecordset();
    CBasicForm::OnInitialUpdate();
    if (recordset == nullptr || !recordset->IsOpen())
        return;
    std::string title = recordset->GetDbName();
    // A recordset without a table name is titled by its database alone.
    if (const std::string table = recordset->GetTableName(); !table.empty())
        title += ":" + table;
    SetDocTitle(title);
}

CDBObject* CDBObjectForm::GetRecordset()
{
    // Without a database nothing is remembered, so a later call tries again. After Detach the next
    // call creates a new recordset.
    if (m_recordset == nullptr && GetDatabase() != nullptr) {
        m_recordset = CreateRecordset();
        if (m_recordset != nullptr)
            m_recordset->Open();
    }
    return m_recordset.get();
}

void CDBObjectForm::ShowRecord(int key, int)
{
    CDBObject* recordset = GetRecordset();
    if (recordset == nullptr)
        return;
    recordset->MoveTo(key);
    LoadBoundControls();
}

bool CDBObjectForm::Detach()
{
    // The base may refuse to let go, and the recordset must then survive. Once it is released,
    // pointers obtained from GetRecordset are invalid.
    if (!CBasicForm::Detach())
        return false;
    m_recordset.reset();
    return true;
}

void CDBObjectForm::Loading(const std::function<void()>& load)
{
    // Restoring the earlier value allows nesting: a Loading inside another leaves the flag true
    // until the outer one ends.
    const bool was = m_loading;
    m_loading = true;
    load();
    m_loading = was;
}

void CDBObjectForm::LoadBoundControls()
{
    FormBindings bindings;
    BindControls(bindings);
    Loading([&bindings] { bindings.Load(); });
}

bool CDBObjectForm::SaveRecord()
{
    // Takes the member directly, not GetRecordset, so that a save never opens a new recordset.
    CDBObject* recordset = m_recordset.get();
    if (recordset == nullptr || !IsAttached())
        return false;
    // Set first, so that every early return below leaves the form marked invalid; only a completed
    // save sets it true.
    SetValid(false);
    if (!Validate())
        return false;
    // Remembered before the edit starts, for Reload to find the record again after a failure.
    const int key = recordset->GetPk();
    try {
        recordset->EditLocked(nullptr);
        FormBindings bindings;
        BindControls(bindings);
        bindings.Store();
        // Runs after the bound controls, so a form can still adjust what they stored.
        StoreControls();
        // What the form writes with the record is one write with it (a renumber's note with the
        // number): no other connection comes between them.
        Transaction saving(*recordset->GetDatabase());
        RecordSaving();
        // A record with nothing changed is as saved as one written.
        recordset->UpdateLocked(nullptr);
        // An exception thrown above skips this line, and the transaction object is destroyed
        // before a handler below calls Reload.
        saving.Commit();
    } catch (const DBRefusal& e) {
        // A refusal carries its own text for the user; other database errors go to the trace and
        // show a general hint.
        ShowError(e.what());
        Reload(key);
        return false;
    } catch (const DBException& e) {
        Trace("SaveRecord: %s\r\n", e.what());
        ShowError(kUnexpectedData);
        Reload(key);
        return false;
    }
    // Outside the try block: the record is already committed, so a problem from here on does not
    // lead to Reload.
    RecordSaved();
    UpdateTreeItem();
    SetValid(true);
    return true;
}

void CDBObjectForm::Reload(int key)
{
    // Needs no null check: SaveRecord is the only caller and has already made one.
    CDBObject& recordset = *m_recordset;
    // The failed save can leave an edit pending, which is dropped before the recordset moves.
    if (recordset.GetEditMode() != CDBObject::noMode)
        recordset.CancelUpdate();
    try {
        recordset.MoveTo(key);
    } catch (const DBException& e) {
        // A failed move is only traced, so the error already shown to the user is not replaced by
        // this one.
        Trace("SaveRecord: cannot reload %d: %s\r\n", key, e.what());
    }
    LoadBoundControls();
    Loading([this] { LoadControls(); });
}

void CDBObjectForm::ShowError(std::string_view text)
{
    m_message->SetText(text);
    m_icon->show();
}

void CDBObjectForm::ShowWarning(std::string_view text)
{
    m_message->SetText(text);
    m_icon->hide();
}

void CDBObjectForm::ClearError()
{
    m_message->SetText("");
    m_icon->hide();
}

bool CDBObjectForm::IsErrorShown() const
{
    // isHidden tells whether the icon itself was hidden; isVisible would also be false while the
    // whole form is not on screen.
    return !m_icon->isHidden();
}

bool CDBObjectForm::Report(const ValidationMessage& message)
{
    if (message.HasProblems()) {
        ShowError(message.Text());
        return false;
    }
    ClearError();
    return true;
}

void CDBObjectForm::UpdateTreeItem()
{
    if (!IsAttached() || Explorer() == nullptr || Item() == nullptr || m_recordset == nullptr)
        return;
    Explorer()->Model().SetLabel(*Item(), m_recordset->GetShortName());
}

void CDBObjectForm::SaveOnEdit(CCtrlEdit& edit)
{
    // Naming this as the context ends the connection with the form. The setters do not send
    // textEdited, so no m_loading check is needed.
    connect(&edit, &CCtrlEdit::textEdited, this, [this] { OnUserChange(); });
}

void CDBObjectForm::SaveOnClick(QAbstractButton& button)
{
    connect(&button, &QAbstractButton::clicked, this, [this] { OnUserChange(); });
}

void CDBObjectForm::SaveOnActivate(QComboBox& combo)
{
    connect(&combo, &QComboBox::activated, this, [this] { OnUserChange(); });
}

void CDBObjectForm::SaveOnDateChange(QDateTimeEdit& picker)
{
    // A picker announces every change, its filling too.
    connect(&picker, &QDateTimeEdit::dateTimeChanged, this, [this] {
        if (!m_loading)
            OnUserChange();
    });
}

void CDBObjectForm::ShowMessageArea(bool shown)
{
    // Showing the area does not bring the icon back; that is left to ShowError.
    m_message->setVisible(shown);
    if (!shown)
        m_icon->hide();
}

void CDBObjectForm::MarkStaleTaskFigures(Database& database, int taskKey)
{
    // The gate answers whether the figures may be used, so its answer is negated to give stale.
    MarkStale(!ResultsGate::Task(database, taskKey).passed, kStaleFigures);
}

void CDBObjectForm::MarkStaleEventTotals(Database& database, int eventKey)
{
    MarkStale(!ResultsGate::Event(database, eventKey).passed, kStaleTotals);
}

void CDBObjectForm::MarkStale(bool stale, std::string_view mark)
{
    ShowMessageArea(stale);
    if (stale)
        ShowWarning(mark);
    else
        ClearError();
}

CDBTableForm::CDBTableForm(QWidget* parent) : CDBObjectForm(parent)
{
    auto* layout = new QVBoxLayout(Body());
    layout->setContentsMargins(0, 0, 0, 0);
    m_list = new QTreeWidget(Body());
    m_list->setObjectName("1442");
    m_list->setRootIsDecorated(false);
    m_list->setAllColumnsShowFocus(true);
    layout->addWidget(m_list);
    ShowMessageArea(false);
    // The local variable hides the layout() method, hence this->. The base constructor made the
    // outer layout a QVBoxLayout; its margins go too, so the list reaches the edges.
    if (auto* outer = qobject_cast<QVBoxLayout*>(this->layout()))
        outer->setContentsMargins(0, 0, 0, 0);
}

bool CDBTableForm::Attach(CLeftView* explorer, explorer::Node* item, int key, int extra)
{
    const bool attached = CDBObjectForm::Attach(explorer, item, key, extra);
    // The tables are checked whether or not the base attached, and the base's answer is returned
    // unchanged.
    if (CAerotallyDoc* doc = GetApp().GetDocument())
        doc->CheckTables();
    return attached;
}
