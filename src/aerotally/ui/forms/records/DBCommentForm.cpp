/*
 * Shows the comments of one task and lets the user write, amend and delete them. Loading creates a
 * Commentary, lets it choose its table, fills the display and empties the edit; the handlers do
 * nothing while there is no Commentary. Two buttons have two meanings each, decided by whether the
 * edit is empty. A key held beside the edit tells whether the next post amends a stored comment or
 * adds one. Line breaks are stored as "<br>" and turned back for the display and the edit.
 */
#include "aerotally/ui/forms/records/DBCommentForm.h"

#include <QEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QVBoxLayout>

#include "aerotally/online/Commentary.h"
#include "aerotally/records/competition/CDBEvent.h"
#include "aerotally/records/tasks/CDBTask.h"
#include "aerotally/ui/explorer/LeftView.h"
#include "aerotally/ui/forms/CtrlEdit.h"
#include "aerotally/ui/forms/FormControls.h"
#include "aerotally/ui/forms/QtText.h"
#include "aerotally/ui/window/WaitCursor.h"
#include "platform/Profile.h"
#include "platform/Prompt.h"
#include "platform/Text.h"

namespace {

constexpr double kPoints = 11.0;
// 100 twips after each paragraph, in pixels of 96 per inch.
constexpr double kParagraphSpace = 100.0 / 1440.0 * 96.0;
// Also the width of the close button, which is square.
constexpr int kButtonHeight = 25;
constexpr int kNarrowButtonWidth = 100;
constexpr int kWideButtonWidth = 80;
constexpr int kNarrowEditHeight = 200;
constexpr int kWideEditHeight = 50;

QTextCharFormat CommentFormat(bool bold)
{
    QTextCharFormat format;
    format.setFontFamilies({"Arial"});
    format.setFontPointSize(kPoints);
    format.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    return format;
}

// Stored line breaks ("<br>") as the given break.
QString WithBreaks(const std::string& stored, QChar lineBreak)
{
    return ToQString(stored).replace("<br>", QString(lineBreak));
}

// Runs a database step of a button; an error is shown rather than left to end the program.
template <typename Step> void Guarded(Step step)
{
    // After an error the rest of the step is skipped but the caller carries on, which is how
    // OnSubmit gets to restore its captions. Exceptions other than DBException pass through.
    try {
        step();
    } catch (const DBException& e) {
        ShowMessage(e.what(), PromptIcon::Error);
    }
}

}  // namespace

CDBCommentForm::CDBCommentForm(QWidget* parent) : CDBObjectForm(parent)
{
    setObjectName("CDBCommentForm");
    ShowMessageArea(false);
    if (auto* outer = qobject_cast<QVBoxLayout*>(layout()))
        outer->setContentsMargins(0, 0, 0, 0);

    m_display = new CCtrlRichEdit(Body());
    m_display->setObjectName("1675");
    m_display->setReadOnly(true);
    m_edit = NamedEdit(Body(), "1677", CCtrlEdit::Lines::Multiple);
    QFont font("Arial");
    font.setPointSizeF(kPoints);
    m_edit->setFont(font);
    m_submit = NamedButton(Body(), "1536", "Edit Previous");
    m_reset = NamedButton(Body(), "1678", "Delete Previous");
    m_close = NamedButton(Body(), "1453", "X");
    // Installed after the controls exist, because a resize of the body leads to Arrange, which
    // uses all of them. They have no layout of their own.
    Body()->installEventFilter(this);

    connect(m_edit, &CCtrlEdit::textEdited, this, [this] {
        // The captions are set outside the guarded step, so they match the text even when looking
        // up a reference fails.
        Guarded([this] { ExpandReference(true); });
        ShowCaptions();
    });
    connect(m_submit, &QPushButton::clicked, this, [this] { OnSubmit(); });
    connect(m_reset, &QPushButton::clicked, this, [this] { OnReset(); });
    connect(m_close, &QPushButton::clicked, this, [this] {
        if (Explorer() != nullptr)
            Explorer()->ClearLowerPane();
    });
}

CDBCommentForm::~CDBCommentForm() = default;

std::unique_ptr<CDBObject> CDBCommentForm::CreateRecordset()
{
    return std::make_unique<CDBTask>(GetDatabase());
}

CDBTask* CDBCommentForm::Task()
{
    return static_cast<CDBTask*>(GetRecordset());
}

std::string CDBCommentForm::TableInUse() const
{
    return m_commentary != nullptr && m_commentary->IsOnline() ? m_commentary->TableName() : std::string();
}

bool CDBCommentForm::Detach()
{
    // If the base class refuses, the form stays as it is and keeps its Commentary.
    if (!CDBObjectForm::Detach())
        return false;
    // The connection belongs to the competition that is shown.
    m_commentary.reset();
    return true;
}

bool CDBCommentForm::eventFilter(QObject* watched, QEvent* event)
{
    // The event is only observed: it still goes on to the base class.
    if (watched == Body() && event->type() == QEvent::Resize)
        Arrange(Body()->width(), Body()->height());
    return CDBObjectForm::eventFilter(watched, event);
}

void CDBCommentForm::Arrange(int width, int height)
{
    // The controls are stacked from the bottom up. For 300 by 600 the buttons start at 575, the
    // edit at 375 and the display takes the 375 above; the close button is centred at x = 137. A
    // width of exactly 350 is still narrow.
    if (width <= kNarrowWidth) {
        const int editTop = height - kNarrowEditHeight - kButtonHeight;
        const int buttonTop = height - kButtonHeight;
        m_display->setGeometry(0, 0, width, editTop);
        m_edit->setGeometry(0, editTop, width, kNarrowEditHeight);
        m_submit->setGeometry(0, buttonTop, kNarrowButtonWidth, kButtonHeight);
        m_close->setGeometry((width - kButtonHeight) / 2, buttonTop, kButtonHeight, kButtonHeight);
        m_reset->setGeometry(width - kNarrowButtonWidth, buttonTop, kNarrowButtonWidth, kButtonHeight);
        m_close->show();
    } else {
        // Two buttons of 25 fill the edit's height of 50. For 800 by 300 the edit is 720 wide from
        // y = 250, with Submit at 250 and Reset at 275 to its right.
        const int editTop = height - kWideEditHeight;
        m_display->setGeometry(0, 0, width, editTop);
        m_edit->setGeometry(0, editTop, width - kWideButtonWidth, kWideEditHeight);
        m_submit->setGeometry(width - kWideButtonWidth, editTop, kWideButtonWidth, kButtonHeight);
        m_reset->setGeometry(width - kWideButtonWidth, editTop + kButtonHeight, kWideButtonWidth, kButtonHeight);
        m_close->hide();
    }
}

void CDBCommentForm::LoadControls()
{
    Database* database = GetDatabase();
    CDBTask* task = Task();
    if (database == nullptr || task == nullptr || task->IsEOF())
        return;
    // The table is chosen before Refresh, which reads from it. The closing Reset drops any draft
    // and amend key belonging to the task shown before.
    m_commentary = std::make_unique<Commentary>(*database, OnlineDatabase::ReadConnectionOptions(CurrentProfile()));
    m_commentary->ChooseTable();
    Refresh();
    Reset();
}

void CDBCommentForm::Refresh()
{
    CDBTask* task = Task();
    if (m_commentary == nullptr || task == nullptr || task->IsEOF())
        return;
    // Cleared outside the guarded step, so after an error the display holds at most the comments
    // read so far, not those of another task.
    m_display->clear();
    m_displayEmpty = true;
    Guarded([&] {
        CDBEvent event(GetDatabase());
        event.OpenOne(task->m_evtPk);
        const int eventEk = event.IsEOF() ? 0 : event.m_evtEk;
        event.Close();
        // Done before the comments are read, so that those just given to this task are in the
        // list. A missing event counts as key 0.
        m_commentary->AssignDay(task->m_tasPk, eventEk, task->m_tasDate);
        std::unique_ptr<CVDBComment> comments = m_commentary->MakeRecordset();
        for (comments->SetFilterForTask(task->m_tasPk); !comments->IsEOF(); comments->MoveNext())
            AppendComment(*comments);
        comments->Close();
    });
}

void CDBCommentForm::AppendComment(const CVDBComment& comment)
{
    QTextCursor cursor(m_display->document());
    cursor.movePosition(QTextCursor::End);
    QTextBlockFormat paragraph;
    paragraph.setBottomMargin(kParagraphSpace);
    // An empty document already has one block, which the first comment takes over; inserting
    // another would leave a blank paragraph at the top.
    if (m_displayEmpty)
        cursor.setBlockFormat(paragraph);
    else
        cursor.insertBlock(paragraph);
    m_displayEmpty = false;
    const COleDateTime time = CDBObject::TimestampToDateTime(comment.m_cmtTime);
    cursor.insertText(ToQString(time.Format("%H:%M:%S") + " "), CommentFormat(true));
    // Breaks within the comment's paragraph.
    cursor.insertText(WithBreaks(comment.m_cmtText, QChar::LineSeparator), CommentFormat(false));
    // Moves to the end so that the comment just added is in view.
    m_display->setTextCursor(cursor);
    m_display->verticalScrollBar()->setValue(m_display->verticalScrollBar()->maximum());
}

void CDBCommentForm::ShowCaptions()
{
    // The same test decides in OnSubmit and OnReset what a click does, so the captions and the
    // actions must change together. Enabling the buttons here also ends their "Wait..." state.
    const bool empty = m_edit->toPlainText().isEmpty();
    m_submit->setText(empty ? "Edit Previous" : "Submit");
    m_reset->setText(empty ? "Delete Previous" : "Reset");
    m_submit->setEnabled(true);
    m_reset->setEnabled(true);
}

void CDBCommentForm::Reset()
{
    m_edit->SetText("");
    // Key 0 makes the next post a new comment instead of an amendment.
    m_amendKey = 0;
    ShowCaptions();
}

void CDBCommentForm::OnEditNotify(CCtrlEdit& edit, bool changed)
{
    if (&edit == m_edit)
        Guarded([&] { ExpandReference(changed); });
}

// Replaces at most one reference a call. While typing, only the text left of the caret is examined
// and a selection stops the search; otherwise the whole text is examined. The m_expanding flag
// keeps the replacement, itself a change of the edit, from starting a second expansion.
void CDBCommentForm::ExpandReference(bool typing)
{
    if (m_expanding || m_commentary == nullptr)
        return;
    QTextCursor caret = m_edit->textCursor();
    if (typing && caret.hasSelection())
        return;
    const QString whole = m_edit->toPlainText();
    const std::string examined = (typing ? whole.left(caret.position()) : whole).toStdString();
    const std::optional<CommentReference> reference = CommentReference::Find(examined, typing);
    if (!reference)
        return;
    // Resolved before the edit is touched: if the lookup throws, the text is unchanged and
    // m_expanding has not been set.
    const QString replacement = ToQString(m_commentary->Resolve(*reference));
    // Byte offsets of the text become character positions of the edit.
    const auto start = ToQString(std::string_view(examined).substr(0, reference->start)).size();
    // In "Zoë #12" the "#" is at byte 5 but at position 4, because ë takes two bytes in UTF-8.
    const auto length = ToQString(std::string_view(examined).substr(reference->start, reference->Length())).size();
    QTextCursor replace(m_edit->document());
    replace.setPosition(static_cast<int>(start));
    replace.setPosition(static_cast<int>(start + length), QTextCursor::KeepAnchor);
    m_expanding = true;
    replace.insertText(replacement);
    // Puts the caret behind the inserted text, where typing goes on.
    m_edit->setTextCursor(replace);
    m_expanding = false;
}

void CDBCommentForm::Mark(std::string_view text, bool reset)
{
    if (Explorer() != nullptr)
        Explorer()->TraceTime(text, reset);
}

void CDBCommentForm::OnSubmit()
{
    if (m_commentary == nullptr)
        return;
    m_submit->setText("Wait...");
    m_submit->setEnabled(false);
    // With an empty edit the button fetches the newest comment for amending, otherwise it posts.
    // ShowCaptions follows whatever the outcome, since the button was disabled above.
    Guarded([this] {
        if (m_edit->toPlainText().isEmpty())
            EditPrevious();
        else
            Post();
    });
    ShowCaptions();
}

void CDBCommentForm::OnReset()
{
    if (m_commentary == nullptr)
        return;
    if (m_edit->toPlainText().isEmpty()) {
        Guarded([this] { DeletePrevious(); });
        return;
    }
    m_reset->setText("Wait...");
    m_reset->setEnabled(false);
    // Reset also restores the caption and enables the button, through ShowCaptions.
    Reset();
}

void CDBCommentForm::Post()
{
    CDBTask* task = Task();
    if (m_commentary == nullptr || task == nullptr || task->IsEOF())
        return;
    Mark("Start Post", true);
    // Catches a reference that typing has not expanded, before the text is taken and checked.
    ExpandReference(false);
    CommentPost post;
    post.text = m_edit->GetTextJoined("<br>");
    Mark("Checked PIDS");
    // Returning here leaves the text and the amend key in place, so the user can correct the
    // number and submit again.
    if (post.text.find(Commentary::kNotFound) != std::string::npos) {
        ShowMessage("The comment contains unresolved pilot numbers.", PromptIcon::Error);
        return;
    }
    const WaitCursor wait;
    CDBEvent event(GetDatabase());
    event.OpenOne(task->m_evtPk);
    post.amendKey = m_amendKey;
    post.taskKey = task->m_tasPk;
    post.eventEk = event.IsEOF() ? 0 : event.m_evtEk;
    post.now = COleDateTime::GetCurrentTime();
    Mark("Got Comment");
    // Remembered so that a change of table during the retries can be noticed.
    const std::string table = m_commentary->TableName();
    bool cancelled = false;
    // Runs until the comment is saved or the user cancels. Choosing Yes picks the table again and
    // No turns to the local one; both then go round for another attempt, so a failure there asks
    // again.
    for (bool saved = false; !saved && !cancelled;) {
        try {
            Mark("Saving Comment");
            // The second callback adds what Save hands back straight to the display, so a new
            // comment in the same table needs no Refresh.
            m_commentary->Save(
                post, [this](std::string_view text) { Mark(text); },
                [this](const CVDBComment& comment) { AppendComment(comment); });
            saved = true;
        } catch (const DBException& e) {
            switch (ShowMessage(text::Format("Failed to save comment: '%s'\r\n\r\nDo you wish to retry? If not your "
                                             "comment will be saved locally.",
                                             e.what()),
                                PromptIcon::Warning, PromptButtons::YesNoCancel)) {
            case PromptAnswer::Yes: m_commentary->ChooseTable(); break;
            case PromptAnswer::No: m_commentary->UseLocalTable(); break;
            default: cancelled = true; break;
            }
            // A comment being amended lives in the table it came from: elsewhere it is a new one.
            if (m_commentary->TableName() != table)
                post.amendKey = 0;
        }
    }
    event.Close();
    // The display shows the table now in use, and an amended comment as it now reads.
    if (m_commentary->TableName() != table || (!cancelled && post.amendKey != 0))
        Refresh();
    // After a cancel the typed text stays in the edit for another try.
    if (!cancelled)
        Reset();
}

std::optional<Commentary::Stored> CDBCommentForm::NewestComment()
{
    CDBTask* task = Task();
    if (m_commentary == nullptr || task == nullptr || task->IsEOF())
        return std::nullopt;
    return m_commentary->Newest(task->m_tasPk);
}

void CDBCommentForm::EditPrevious()
{
    // Without a comment the edit stays empty and the next comment is a new one.
    if (const std::optional<Commentary::Stored> newest = NewestComment()) {
        // The inverse of the joining in Post, so the comment is edited with real line breaks and
        // stored with "<br>" again.
        m_edit->SetText(WithBreaks(newest->text, '\n').toStdString());
        // Post passes this key on, which turns the next submit into an amendment of this comment.
        m_amendKey = newest->key;
    }
}

void CDBCommentForm::DeletePrevious()
{
    const std::optional<Commentary::Stored> newest = NewestComment();
    if (!newest)
        return;
    // The prompt shows the very comment whose key is used below, and Cancel is the default answer.
    // Anything but Ok changes nothing.
    if (ShowMessage(text::Format("The following comment will be deleted:\r\n\r\n%s", newest->text), PromptIcon::Warning,
                    PromptButtons::OkCancelDefaultCancel) != PromptAnswer::Ok)
        return;
    m_commentary->MarkDeleted(newest->key, COleDateTime::GetCurrentTime());
    // Rebuilds the whole display, since AppendComment can only add to it.
    Refresh();
}
