#pragma once
// The base of every form shown in the main window's form panes, and the empty form.
#include <QColor>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

class CCtrlEdit;
class Database;
class QComboBox;
class CLeftView;

namespace explorer {
struct Node;
}

// Colours of the stored colour indexes: 1 red, 2 green, 3 blue, 4 yellow; 0 (and any index
// without a colour) gives the default.
QColor ColourOfIndex(int index, QColor defaultColour);

// A job's end report, on context's thread: while the question before a close is up it waits (the
// question goes once no job runs, and the close reports the job's end first), so that it never
// opens over the question. Dropped with context.
void ReportAfterCloseQuestion(QObject& context, std::function<void()> report);

class CBasicForm : public QWidget {
    Q_OBJECT
public:
    enum class EditCommand { Cut, Copy, Paste, Undo };
    // Where a setting shown in a control takes its value from: the stored settings (filled into
    // the control) or the operator's choice in the control.
    enum class SettingSource { Stored, Control };

    explicit CBasicForm(QWidget* parent = nullptr);

    // The form class: forms of the same class are reused when another node of it is shown.
    virtual std::string_view ClassName() const { return "CBasicForm"; }
    // Runs once when the window has placed the form in its pane.
    virtual void OnInitialUpdate() { SetDocTitle("BLANK"); }

    // Binds the form to an explorer node and shows its record; false when it cannot be shown.
    virtual bool Attach(CLeftView* explorer, explorer::Node* item, int key, int extra);
    // Unbinds the form; false keeps it on its node (its last validation failed and the explorer
    // does not force the change).
    virtual bool Detach();
    // An edit field's selection moved; changed is false for moves by the mouse or the
    // navigation keys.
    virtual void OnEditNotify(CCtrlEdit& /*edit*/, bool /*changed*/) {}
    // Checks the fields, shows or clears the form's message; true when the record may be saved.
    virtual bool Validate() { return true; }
    virtual void ShowRecord(int key, int extra);
    // Fills and reads back the controls that the record exchange does not cover.
    virtual void LoadControls() = 0;
    virtual void StoreControls() = 0;
    // The settings section of the form.
    virtual std::string ProfileSection() const { return "Basic"; }
    // The title of the main window's document.
    virtual void SetDocTitle(std::string_view title);

    bool IsAttached() const { return m_attached; }
    bool IsValid() const { return m_valid; }
    CLeftView* Explorer() const { return m_explorer; }
    explorer::Node* Item() const { return m_item; }

    // Settings in the given section, or in the form's own section when none is given.
    int GetProfileInt(std::string_view entry, int defaultValue, std::optional<std::string_view> section = {}) const;
    void WriteProfileInt(std::string_view entry, int value, std::optional<std::string_view> section = {}) const;
    bool GetProfileBool(std::string_view entry, bool defaultValue, std::optional<std::string_view> section = {}) const;
    void WriteProfileBool(std::string_view entry, bool value, std::optional<std::string_view> section = {}) const;
    std::string GetProfileString(std::string_view entry, std::string_view defaultValue,
                                 std::optional<std::string_view> section = {}) const;
    void WriteProfileString(std::string_view entry, std::string_view value,
                            std::optional<std::string_view> section = {}) const;
    QColor GetProfileColour(std::string_view entry, QColor defaultColour,
                            std::optional<std::string_view> section = {}) const;

    // A combo of the colour indexes: the first text, "Red", "Green", "Blue", "Yellow" (item data
    // 1-5), with an empty none entry (item data 0) first when asked for.
    static void FillColourCombo(QComboBox& combo, int colourIndex, bool withNone, std::string_view firstText);
    // The selected colour index; -1 for the none entry or no selection.
    static int GetColourIndex(const QComboBox& combo);
    // The smaller of n and the application's processor count.
    static int LimitToProcessors(int n);
    // The open competition's database; null while none is open.
    static Database* GetDatabase();

    // Cut, copy, paste and undo in the widget that has the focus.
    void RunEditCommand(EditCommand command);

protected:
    void SetValid(bool valid) { m_valid = valid; }
    // Runs the call on the form's thread: at once when called there, else queued (the reports
    // of a job's threads).
    void OnFormThread(std::function<void()> call);
    // A job's end report on the form's thread, after the question before a close.
    void ReportJobEnd(std::function<void()> report);

private:
    std::string Section(std::optional<std::string_view> section) const;

    CLeftView* m_explorer = nullptr;
    explorer::Node* m_item = nullptr;
    bool m_attached = false;
    bool m_valid = false;
};

// The empty form of the panes where no node is selected.
class CBlankForm : public CBasicForm {
    Q_OBJECT
public:
    explicit CBlankForm(QWidget* parent = nullptr);
    std::string_view ClassName() const override { return "CBlankForm"; }
    bool Attach(CLeftView*, explorer::Node*, int, int) override { return true; }
    bool Detach() override { return true; }
    void LoadControls() override {}
    void StoreControls() override {}
};
