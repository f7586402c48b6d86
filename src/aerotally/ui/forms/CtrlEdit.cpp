/*
 * Provides the forms' text fields, a formatted text view and date and time pickers that also
 * accept freely typed text. CCtrlEdit remembers its selection when a key or mouse button goes
 * down, compares it on release and tells the enclosing form of a move; a flag mutes its edit
 * signal while the program itself writes. CCtrlDateTime gathers keys typed over a fully selected
 * text and, when typing ends, has the date or time class read them. Each of these replaces only
 * its own half of the value.
 */
#include "aerotally/ui/forms/CtrlEdit.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <algorithm>

#include "aerotally/ui/forms/BasicForm.h"
#include "aerotally/ui/forms/QtText.h"

namespace {

// Counted in QString units before the conversion, so the std::string returned can hold more bytes
// than this.
constexpr int kMaxLineText = 255;

// The text with Qt's line ends.
QString ShownText(std::string_view text)
{
    QString shown = ToQString(text);
    return shown.replace("\r\n", "\n");
}

bool IsNavigationKey(int key)
{
    switch (key) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_End:
    case Qt::Key_Home:
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down: return true;
    default: return false;
    }
}

// Runs a change of the control's own making without announcing it as the user's.
template <typename Change> void Writing(bool& flag, Change change)
{
    // The former value is put back, not false, so a nested change leaves the signal muted until
    // the outermost one ends.
    const bool was = flag;
    flag = true;
    change();
    flag = was;
}

}  // namespace

CCtrlEdit::CCtrlEdit(Lines lines, QWidget* parent) : QPlainTextEdit(parent), m_lines(lines)
{
    setTabChangesFocus(true);
    if (m_lines == Lines::Single) {
        setLineWrapMode(QPlainTextEdit::NoWrap);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The document margin and the frame lie both above and below the line: spacing 16, margin
        // 4 and frame 1 give a height of 26.
        const int margin = static_cast<int>(document()->documentMargin());
        setFixedHeight(fontMetrics().lineSpacing() + 2 * (margin + frameWidth()));
    }
    // Qt emits textChanged for changes made by the program too; the flag lets only the user's
    // through.
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_writing)
            emit textEdited();
    });
}

void CCtrlEdit::SetText(std::string_view text)
{
    Writing(m_writing, [&] {
        setPlainText(ShownText(text));
        moveCursor(QTextCursor::End);
    });
    // Taken over as the known selection, so that the next release does not report this move as the
    // user's.
    m_selection = CurrentSelection();
}

void CCtrlEdit::AppendText(std::string_view text)
{
    Writing(m_writing, [&] {
        // Text is inserted at the cursor and would replace a selection; moving to the end first
        // avoids both.
        moveCursor(QTextCursor::End);
        insertPlainText(ShownText(text));
    });
    m_selection = CurrentSelection();
}

void CCtrlEdit::SetSelection(int start, int end)
{
    QTextCursor cursor = textCursor();
    // Positions outside the text are pulled to its ends: in a text of 5 characters, 2 to 99
    // selects 2 to 5.
    const int last = static_cast<int>(toPlainText().size());
    cursor.setPosition(std::clamp(start, 0, last));
    cursor.setPosition(std::clamp(end, 0, last), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
    m_selection = CurrentSelection();
}

std::string CCtrlEdit::GetTextJoined(std::string_view separator) const
{
    return toPlainText().replace("\n", ToQString(separator)).toStdString();
}

std::string CCtrlEdit::GetLineText(int line) const
{
    // A line is a paragraph of the document counted from 0, not a wrapped row on the screen. A
    // number without a paragraph gives an empty string.
    const QTextBlock block = document()->findBlockByNumber(line);
    return block.isValid() ? block.text().left(kMaxLineText).toStdString() : std::string();
}

CCtrlEdit::Selection CCtrlEdit::CurrentSelection() const
{
    // The start is never after the end, whichever way the user dragged. Without a selection both
    // are the cursor position, so plain cursor moves are noticed as well.
    const QTextCursor cursor = textCursor();
    return {cursor.selectionStart(), cursor.selectionEnd()};
}

void CCtrlEdit::NotifySelection(bool changed)
{
    if (CurrentSelection() == m_selection)
        return;
    // The field may sit inside nested containers, so the search climbs until it meets a form. Only
    // the nearest one is told, and without one nothing happens.
    for (QWidget* parent = parentWidget(); parent != nullptr; parent = parent->parentWidget()) {
        if (auto* form = qobject_cast<CBasicForm*>(parent)) {
            form->OnEditNotify(*this, changed);
            return;
        }
    }
}

void CCtrlEdit::keyPressEvent(QKeyEvent* event)
{
    // Has to come before the base class handles the key, or there would be no earlier state to
    // compare on release.
    RememberSelection();
    // A one-line field takes no line breaks: Return goes to the form.
    if (m_lines == Lines::Single && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        event->ignore();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void CCtrlEdit::keyReleaseEvent(QKeyEvent* event)
{
    QPlainTextEdit::keyReleaseEvent(event);
    NotifySelection(!IsNavigationKey(event->key()));
}

void CCtrlEdit::mousePressEvent(QMouseEvent* event)
{
    RememberSelection();
    QPlainTextEdit::mousePressEvent(event);
}

void CCtrlEdit::mouseReleaseEvent(QMouseEvent* event)
{
    QPlainTextEdit::mouseReleaseEvent(event);
    NotifySelection(false);
}

void CCtrlEdit::insertFromMimeData(const QMimeData* source)
{
    if (m_lines == Lines::Multiple || !source->hasText()) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    // Pasted lines join into the one line.
    QString text = source->text();
    // The pair goes first, so that a Windows line end becomes one blank and not two.
    text.replace("\r\n", " ").replace('\n', ' ').replace('\r', ' ');
    // Not run through Writing, so a paste is announced as the user's edit.
    insertPlainText(text);
}

CCtrlRichEdit::CCtrlRichEdit(QWidget* parent) : QTextEdit(parent) {}

void CCtrlRichEdit::SetText(std::string_view text)
{
    setPlainText(ShownText(text));
}

void CCtrlRichEdit::SetRuns(const std::vector<TextRun>& runs)
{
    clear();
    QTextCursor cursor(document());
    // The format is passed with each insertion, so no run takes over the look of the one before
    // it.
    for (const TextRun& run : runs) {
        QTextCharFormat format;
        format.setFontFamilies({"Arial"});
        format.setFontPointSize(run.points);
        format.setFontWeight(run.bold ? QFont::Bold : QFont::Normal);
        format.setFontItalic(run.italic);
        cursor.insertText(ShownText(run.text), format);
    }
}

void CCtrlRichEdit::SetBackground(const QColor& colour)
{
    QPalette shades = palette();
    shades.setColor(QPalette::Base, colour);
    setPalette(shades);
}

QDateTime ToQDateTime(const COleDateTime& time)
{
    // The fields are copied as they stand and labelled UTC, the control's own time spec, so no
    // zone shift is applied.
    return QDateTime(QDate(time.GetYear(), time.GetMonth(), time.GetDay()),
                     QTime(time.GetHour(), time.GetMinute(), time.GetSecond()), Qt::UTC);
}

COleDateTime FromQDateTime(const QDateTime& time)
{
    const QDate date = time.date();
    const QTime clock = time.time();
    return COleDateTime(date.year(), date.month(), date.day(), clock.hour(), clock.minute(), clock.second());
}

CCtrlDateTime::CCtrlDateTime(QWidget* parent) : QDateTimeEdit(parent)
{
    // Times of day have no daylight-saving gaps here.
    setTimeSpec(Qt::UTC);
    // Value changes are signalled when an entry is finished, not after each key.
    setKeyboardTracking(false);
}

// Works in two modes. Normally keys go to the picker's section editing; once typing has begun,
// they collect in m_typed until another key or the loss of focus ends it.
void CCtrlDateTime::keyPressEvent(QKeyEvent* event)
{
    const QString text = event->text();
    const bool printable = !text.isEmpty() && text.front().isPrint() &&
                           (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) == 0;
    // Typing over the whole text starts a new one, as in any text field; the picker's own
    // editing would put each key into the section at the cursor.
    if (!m_typing && printable && lineEdit()->hasSelectedText() && lineEdit()->selectedText() == lineEdit()->text()) {
        m_typing = true;
        m_typed.clear();
    }
    if (m_typing) {
        if (printable) {
            m_typed += text;
            ShowTyped();
            return;
        }
        switch (event->key()) {
        // A modifier pressed alone (Shift before a capital) goes on typing.
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
        case Qt::Key_Meta:
        case Qt::Key_CapsLock: return;
        case Qt::Key_Backspace:
            m_typed.chop(1);
            ShowTyped();
            return;
        case Qt::Key_Escape:
            // Emptied text reads as no date or time, so FinishTyping brings back the value from
            // before the typing.
            m_typed.clear();
            FinishTyping();
            return;
        // Keys such as Return or an arrow end the typing first, so the base class then acts on the
        // new value.
        default: FinishTyping(); break;
        }
    }
    QDateTimeEdit::keyPressEvent(event);
}

void CCtrlDateTime::focusOutEvent(QFocusEvent* event)
{
    // The typed text must be turned into a value before the base class reacts to the loss of
    // focus.
    if (m_typing)
        FinishTyping();
    QDateTimeEdit::focusOutEvent(event);
}

QValidator::State CCtrlDateTime::validate(QString& input, int& pos) const
{
    // Half-typed text does not match the display format, so it is passed as unfinished while
    // typing lasts.
    return m_typing ? QValidator::Intermediate : QDateTimeEdit::validate(input, pos);
}

void CCtrlDateTime::ShowTyped()
{
    lineEdit()->setText(m_typed);
}

void CCtrlDateTime::FinishTyping()
{
    // Cleared first, so that validate applies the base class's rules again to the texts set below.
    m_typing = false;
    const QDateTime typed = ReadTyped(m_typed.simplified());
    // Shows the current value again; it stays when the typed text could not be read.
    lineEdit()->setText(textFromDateTime(dateTime()));
    if (typed.isValid())
        setDateTime(typed);
}

CCtrlDate::CCtrlDate(QWidget* parent) : CCtrlDateTime(parent)
{
    setDisplayFormat("ddd d MMM yyyy");
}

QDateTime CCtrlDate::ReadTyped(const QString& text) const
{
    static const char* const kFormats[] = {"d MMM yyyy", "d MMMM yyyy", "d.M.yyyy", "d/M/yyyy", "yyyy-MM-dd"};
    // The weekday says nothing the day does not.
    const qsizetype blank = text.indexOf(' ');
    // "Fri 5 Jan 2024" is read as "5 Jan 2024". Testing the position of the blank first also keeps
    // front() from being called on an empty text.
    const bool weekday = blank > 0 && text.front().isLetter();
    const QString day = weekday ? text.mid(blank + 1) : text;
    // Month names are tried in the control's language first, then in English. The time of day is
    // kept.
    for (const QLocale& locale : {this->locale(), QLocale::c()})
        for (const char* format : kFormats)
            if (const QDate date = locale.toDate(day, format); date.isValid())
                return QDateTime(date, time(), timeSpec());
    return {};
}

CCtrlTime::CCtrlTime(QWidget* parent) : CCtrlDateTime(parent)
{
    setDisplayFormat("HH:mm");
}

QDateTime CCtrlTime::ReadTyped(const QString& text) const
{
    static const char* const kFormats[] = {"H:mm", "H.mm", "Hmm", "H"};
    // The first format that fits wins: 9:15 matches the first one, while a plain 9 falls through
    // to the last and gives 09:00.
    for (const char* format : kFormats)
        if (const QTime typed = QTime::fromString(text, format); typed.isValid())
            return QDateTime(date(), typed, timeSpec());
    return {};
}

void CCtrlTime::SetHourMinuteFormat(const COleDateTime& time)
{
    setDisplayFormat("HH:mm");
    setDateTime(ToQDateTime(time));
}

void CCtrlTime::ClearTime()
{
    // A cleared control shows 00:00 and so looks the same as midnight.
    SetHourMinuteFormat(COleDateTime(1900, 1, 1, 0, 0, 0));
}

void CCtrlTime::SetTimestamp(const TIMESTAMP_STRUCT& stamp)
{
    // An hour above 23 is no time of day and clears the control. Otherwise only hour and minute
    // are taken over, on a fixed date.
    if (stamp.hour > 23)
        ClearTime();
    else
        SetHourMinuteFormat(COleDateTime(1900, 1, 1, stamp.hour, stamp.minute, 0));
}

COleDateTime CCtrlTime::GetTimeValue() const
{
    const QDateTime shown = dateTime();
    return shown.isValid() ? FromQDateTime(shown) : COleDateTime(0.0);
}

void CCtrlTime::GetTimestamp(TIMESTAMP_STRUCT& stamp, const COleDateTime& date) const
{
    const QTime shown = time();
    // The day comes from the caller, because the control's own date may be just the fixed one set
    // with the time.
    stamp.year = static_cast<short>(date.GetYear());
    stamp.month = static_cast<unsigned short>(date.GetMonth());
    stamp.day = static_cast<unsigned short>(date.GetDay());
    stamp.hour = static_cast<unsigned short>(shown.hour());
    stamp.minute = static_cast<unsigned short>(shown.minute());
    stamp.second = 0;
}
