#pragma once
// The typed edit controls of the forms: an edit field read and written as numbers and
// hour:minute spans that tells its form when its selection moves, a rich text field replaced in
// one call, and an hour:minute picker over the database's time columns.
#include <QDateTimeEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <string>
#include <string_view>
#include <vector>

#include "aerotally/db/FieldExchange.h"
#include "aerotally/ui/forms/EditText.h"
#include "platform/OleDateTime.h"
#include "platform/Text.h"

class CCtrlEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    enum class Lines { Single, Multiple };

    explicit CCtrlEdit(Lines lines = Lines::Single, QWidget* parent = nullptr);

    // Replaces the whole text ("\r\n" shows as a line break); the replacement cannot be undone.
    void SetText(std::string_view text);
    void AppendText(std::string_view text);
    template <typename... Args> void SetFormat(std::string_view format, const Args&... args)
    {
        SetText(text::Format(format, args...));
    }
    template <typename... Args> void AppendFormat(std::string_view format, const Args&... args)
    {
        AppendText(text::Format(format, args...));
    }
    void SetSelection(int start, int end);

    // The whole text with "\r\n" between lines.
    std::string GetText() const { return GetTextJoined("\r\n"); }
    std::string GetTextJoined(std::string_view separator) const;
    // One line (from 0), at most 255 characters.
    std::string GetLineText(int line) const;
    bool IsEmpty() const { return Text().IsEmpty(); }
    // The first line, read as the forms read their fields.
    EditText Text() const { return EditText(GetLineText(0)); }

    int GetInt() const { return Text().GetInt(); }
    void SetInt(int value, std::string_view format = "%d") { SetFormat(format, value); }
    double GetDouble() const { return Text().GetDouble(); }
    void SetDouble(double value, std::string_view format) { SetFormat(format, value); }
    bool IsInt() const { return Text().IsInt(); }
    bool IsDouble() const { return Text().IsDouble(); }
    bool IsTime() const { return Text().IsTime(); }
    COleDateTimeSpan GetTimeSpan() const { return Text().GetTimeSpan(); }
    void SetTime(const COleDateTimeSpan& span, bool showPlus) { SetText(EditText::TimeText(span, showPlus)); }

    bool CheckInt(std::string_view name, int minimum, int maximum, std::string& message,
                  bool alwaysShowRange = false) const
    {
        return Text().CheckInt(name, minimum, maximum, message, alwaysShowRange);
    }
    bool CheckDouble(std::string_view name, double minimum, double maximum, std::string& message, int decimals) const
    {
        return Text().CheckDouble(name, minimum, maximum, message, decimals);
    }
    bool CheckIntGreater(const CCtrlEdit& other, std::string_view name, std::string_view otherName, int minimum,
                         int maximum, std::string& message, bool alwaysShowRange = false) const
    {
        return Text().CheckIntGreater(other.Text(), name, otherName, minimum, maximum, message, alwaysShowRange);
    }
    bool CheckDoubleGreater(const CCtrlEdit& other, std::string_view name, std::string_view otherName, double minimum,
                            double maximum, std::string& message, int decimals) const
    {
        return Text().CheckDoubleGreater(other.Text(), name, otherName, minimum, maximum, message, decimals);
    }

signals:
    // The user changed the text (typing, pasting, undo); never for the setters above.
    void textEdited();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    struct Selection {
        int start = 0;
        int end = 0;
        bool operator==(const Selection&) const = default;
    };
    Selection CurrentSelection() const;
    void RememberSelection() { m_selection = CurrentSelection(); }
    // Tells the form when the selection moved since it was remembered.
    void NotifySelection(bool changed);

    Lines m_lines;
    Selection m_selection;
    bool m_writing = false;
};

// One run of formatted text.
struct TextRun {
    std::string text;
    int points = 10;
    bool bold = false;
    bool italic = false;
};

class CCtrlRichEdit : public QTextEdit {
    Q_OBJECT
public:
    explicit CCtrlRichEdit(QWidget* parent = nullptr);
    void SetText(std::string_view text);
    // Replaces the whole text by the runs, in Arial.
    void SetRuns(const std::vector<TextRun>& runs);
    void SetBackground(const QColor& colour);
};

// Shows hours and minutes only. The database keeps times of day as time stamps whose date part
// is not used.
// A date or time picker that also takes a whole date or time typed over its selected text: the
// typed text is read whole when Enter is pressed or the picker loses the focus, and a text that
// reads as nothing gives the value back (Escape too). The value is announced when editing ends,
// not at each key, so that a form never saves and reloads under the cursor.
class CCtrlDateTime : public QDateTimeEdit {
    Q_OBJECT
public:
    explicit CCtrlDateTime(QWidget* parent = nullptr);
    // The value a typed text gives; an invalid one when it reads as none.
    virtual QDateTime ReadTyped(const QString& text) const = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    // Typed text is whole only when it ends: until then it is neither right nor wrong.
    QValidator::State validate(QString& input, int& pos) const override;

private:
    void ShowTyped();
    // Takes the typed text's value, if it gives one, and shows the value again.
    void FinishTyping();

    bool m_typing = false;
    QString m_typed;
};

// A date, shown "ddd d MMM yyyy"; takes a typed "Sat 7 Sep 2019", "7 Sep 2019", "7.9.2019",
// "7/9/2019" or "2019-09-07" (a weekday that does not fit the day is passed over).
class CCtrlDate : public CCtrlDateTime {
    Q_OBJECT
public:
    explicit CCtrlDate(QWidget* parent = nullptr);
    QDateTime ReadTyped(const QString& text) const override;
};

class CCtrlTime : public CCtrlDateTime {
    Q_OBJECT
public:
    explicit CCtrlTime(QWidget* parent = nullptr);
    // A typed "8:30", "08:30", "8.30", "0830", "830" or "14" (hours only).
    QDateTime ReadTyped(const QString& text) const override;

    void SetHourMinuteFormat(const COleDateTime& time);
    // 1 January 1900, 00:00: a time not entered.
    void ClearTime();
    // The stamp's hour and minute; an hour above 23 shows 00:00.
    void SetTimestamp(const TIMESTAMP_STRUCT& stamp);
    COleDateTime GetTimeValue() const;
    // The date's day with the picker's hour and minute, second 0; the fraction is kept.
    void GetTimestamp(TIMESTAMP_STRUCT& stamp, const COleDateTime& date) const;
};

QDateTime ToQDateTime(const COleDateTime& time);
COleDateTime FromQDateTime(const QDateTime& time);
