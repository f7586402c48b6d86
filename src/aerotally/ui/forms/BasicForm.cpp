/*
 * Holds what the forms share: attaching to an explorer item and detaching again, access to profile
 * settings, the colour lists, the clipboard keys and the way from a job back to the form. Attach
 * shows the record, loads the controls and validates them; the result decides whether a later
 * Detach may succeed. Profile calls without a section use the form's own. Job reports come to the
 * form's thread through OnFormThread, and ReportJobEnd holds back the last one while the
 * document's close question is up.
 */
#include "aerotally/ui/forms/BasicForm.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeySequence>
#include <QLineEdit>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include "aerotally/doc/CAerotallyApp.h"
#include "aerotally/doc/CAerotallyDoc.h"
#include "aerotally/ui/explorer/LeftView.h"
#include "aerotally/ui/forms/QtText.h"
#include "platform/Profile.h"

// The numbers follow the colour list of FillColourCombo, 1 red to 4 yellow. 0 and unknown numbers
// give the caller's default.
QColor ColourOfIndex(int index, QColor defaultColour)
{
    switch (index) {
    case 1: return QColor(238, 0, 0);
    case 2: return QColor(0, 204, 0);
    case 3: return QColor(0, 0, 255);
    case 4: return QColor(187, 187, 0);
    default: return defaultColour;
    }
}

CBasicForm::CBasicForm(QWidget* parent) : QWidget(parent)
{
    // The clipboard keys go to the focused edit of this form, whatever the window's own keys do.
    const struct {
        EditCommand command;
        QList<QKeySequence> keys;
    } bindings[] = {
        {EditCommand::Copy, {QKeySequence(Qt::CTRL | Qt::Key_C), QKeySequence(Qt::CTRL | Qt::Key_Insert)}},
        {EditCommand::Cut, {QKeySequence(Qt::SHIFT | Qt::Key_Delete), QKeySequence(Qt::CTRL | Qt::Key_X)}},
        {EditCommand::Paste, {QKeySequence(Qt::CTRL | Qt::Key_V), QKeySequence(Qt::SHIFT | Qt::Key_Insert)}},
        {EditCommand::Undo, {QKeySequence(Qt::ALT | Qt::Key_Backspace), QKeySequence(Qt::CTRL | Qt::Key_Z)}},
    };
    for (const auto& binding : bindings) {
        auto* action = new QAction(this);
        action->setShortcuts(binding.keys);
        // The keys act only while the focus is in this form or its children.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        // The command is copied into the lambda, since the bindings table ends with the
        // constructor.
        connect(action, &QAction::triggered, this, [this, command = binding.command] { RunEditCommand(command); });
        addAction(action);
    }
}

bool CBasicForm::Attach(CLeftView* explorer, explorer::Node* item, int key, int extra)
{
    m_explorer = explorer;
    m_item = item;
    // The order matters: the controls are loaded from the record shown here, and validation judges
    // the loaded controls.
    ShowRecord(key, extra);
    LoadControls();
    m_valid = Validate();
    m_attached = true;
    return true;
}

bool CBasicForm::Detach()
{
    const bool forced = m_explorer != nullptr && m_explorer->IsForced();
    // A refusal returns before anything is cleared, so the form stays attached to its item.
    if (!m_valid && !forced)
        return false;
    m_explorer = nullptr;
    m_item = nullptr;
    m_attached = false;
    return true;
}

void CBasicForm::ShowRecord(int, int) {}

void CBasicForm::SetDocTitle(std::string_view title)
{
    // A form that is its own top-level window keeps its title.
    if (QWidget* top = window(); top != nullptr && top != this)
        top->setWindowTitle(ToQString(title) + " - Aerotally");
}

std::string CBasicForm::Section(std::optional<std::string_view> section) const
{
    // An empty section that is passed explicitly is used as it is; only an absent one falls back.
    return section ? std::string(*section) : ProfileSection();
}

int CBasicForm::GetProfileInt(std::string_view entry, int defaultValue, std::optional<std::string_view> section) const
{
    return CurrentProfile().GetInt(Section(section), entry, defaultValue);
}

void CBasicForm::WriteProfileInt(std::string_view entry, int value, std::optional<std::string_view> section) const
{
    CurrentProfile().WriteInt(Section(section), entry, value);
}

bool CBasicForm::GetProfileBool(std::string_view entry, bool defaultValue,
                                std::optional<std::string_view> section) const
{
    return GetProfileInt(entry, defaultValue ? 1 : 0, section) != 0;
}

void CBasicForm::WriteProfileBool(std::string_view entry, bool value, std::optional<std::string_view> section) const
{
    WriteProfileInt(entry, value ? 1 : 0, section);
}

std::string CBasicForm::GetProfileString(std::string_view entry, std::string_view defaultValue,
                                         std::optional<std::string_view> section) const
{
    return CurrentProfile().GetString(Section(section), entry, defaultValue);
}

void CBasicForm::WriteProfileString(std::string_view entry, std::string_view value,
                                    std::optional<std::string_view> section) const
{
    CurrentProfile().WriteString(Section(section), entry, value);
}

QColor CBasicForm::GetProfileColour(std::string_view entry, QColor defaultColour,
                                    std::optional<std::string_view> section) const
{
    return ColourOfIndex(GetProfileInt(entry, 0, section), defaultColour);
}

void CBasicForm::FillColourCombo(QComboBox& combo, int colourIndex, bool withNone, std::string_view firstText)
{
    // Keeps the combo's change handlers from running while the list is rebuilt.
    const QSignalBlocker blocker(combo);
    combo.clear();
    if (withNone)
        combo.addItem(QString(), 0);
    const QString texts[] = {ToQString(firstText), "Red", "Green", "Blue", "Yellow"};
    // The item data is the colour index plus one, leaving 0 for the empty item: the first text has
    // data 1 for index 0, Red has 2 for index 1.
    for (int i = 0; i < 5; ++i)
        combo.addItem(texts[i], i + 1);
    // An index without an item, such as -1 when the empty item was left out, finds nothing and
    // clears the selection.
    combo.setCurrentIndex(combo.findData(colourIndex + 1));
}

int CBasicForm::GetColourIndex(const QComboBox& combo)
{
    // No selection gives -1, the same as the empty item, whose data is 0.
    if (combo.currentIndex() < 0)
        return -1;
    return combo.currentData().toInt() - 1;
}

int CBasicForm::LimitToProcessors(int n)
{
    return GetApp().LimitToProcessors(n);
}

Database* CBasicForm::GetDatabase()
{
    return GetApp().GetDatabase();
}

// A call from another thread is queued to the form's event loop, and Qt drops it if the form is
// destroyed first.
void CBasicForm::OnFormThread(std::function<void()> call)
{
    // A job starts on the form's thread: its first report applies at once, so that the form
    // cannot be left before the queued reports arrive.
    if (QThread::currentThread() == thread())
        call();
    else
        QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
}

void ReportAfterCloseQuestion(QObject& context, std::function<void()> report)
{
    CAerotallyDoc* doc = GetApp().GetDocument();
    // Without a document there is no question to wait for, and the report runs at once.
    if (doc != nullptr && doc->Jobs().QuestionUp()) {
        constexpr int kRetryMs = 20;
        // The timer is bound to the context, so a retry dies with it. The captured report is const
        // inside the lambda and is copied on to the next try.
        QTimer::singleShot(kRetryMs, &context,
                           [&context, report = std::move(report)] { ReportAfterCloseQuestion(context, report); });
        return;
    }
    report();
}

void CBasicForm::ReportJobEnd(std::function<void()> report)
{
    ReportAfterCloseQuestion(*this, std::move(report));
}

void CBasicForm::RunEditCommand(EditCommand command)
{
    QWidget* focus = QApplication::focusWidget();
    // isAncestorOf leaves out the form itself, so a command does nothing unless a child has the
    // focus.
    if (focus == nullptr || !isAncestorOf(focus))
        return;
    const char* slot = command == EditCommand::Cut     ? "cut"
                       : command == EditCommand::Copy  ? "copy"
                       : command == EditCommand::Paste ? "paste"
                                                       : "undo";
    // Line, text and plain-text edits all offer these slots; an editable combo forwards to its edit.
    if (auto* combo = qobject_cast<QComboBox*>(focus); combo != nullptr && combo->lineEdit() != nullptr)
        focus = combo->lineEdit();
    // The slot is looked up by name at run time; on a focused widget without it, such as a button,
    // the call fails and nothing changes.
    QMetaObject::invokeMethod(focus, slot);
}

CBlankForm::CBlankForm(QWidget* parent) : CBasicForm(parent)
{
    setObjectName("CBlankForm");
}
