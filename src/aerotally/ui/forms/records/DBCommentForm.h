#pragma once
// The commentary of a task: its comments shown time-stamped, oldest first, and an edit line for
// the next one, in which "#12" becomes pilot 12's name and "~3" stock phrase 3 as they are
// typed. Shown in the lower pane under the task's results, and full size.
#include <memory>
#include <optional>
#include <string_view>

#include "aerotally/online/Commentary.h"
#include "aerotally/ui/forms/DBObjectForm.h"

class CCtrlEdit;
class CCtrlRichEdit;
class CDBTask;
class QPushButton;

class CDBCommentForm : public CDBObjectForm {
    Q_OBJECT
public:
    // Up to this width the edit lies above a row of buttons; wider, the buttons stand beside it.
    static constexpr int kNarrowWidth = 350;

    explicit CDBCommentForm(QWidget* parent = nullptr);
    ~CDBCommentForm() override;

    std::string_view ClassName() const override { return "CDBCommentForm"; }
    bool Detach() override;
    // Chooses the commentary table, shows the task's comments and starts a new one.
    void LoadControls() override;
    void StoreControls() override {}
    bool Validate() override { return true; }
    void OnEditNotify(CCtrlEdit& edit, bool changed) override;

    // Writes the edit's comment (refused while a pilot number is unresolved).
    void Post();
    // The task's comments again, after giving it those of its day that have no task.
    void Refresh();
    void Reset();
    void EditPrevious();
    void DeletePrevious();
    // Places the controls in an area of the size.
    void Arrange(int width, int height);

    CCtrlRichEdit& Display() const { return *m_display; }
    CCtrlEdit& CommentEdit() const { return *m_edit; }
    QPushButton& SubmitButton() const { return *m_submit; }
    QPushButton& ResetButton() const { return *m_reset; }
    QPushButton& CloseButton() const { return *m_close; }
    // The table comments go to: empty for the competition file's own.
    std::string TableInUse() const;

protected:
    std::unique_ptr<CDBObject> CreateRecordset() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CDBTask* Task();
    std::optional<Commentary::Stored> NewestComment();
    void ExpandReference(bool typing);
    void ShowCaptions();
    void OnSubmit();
    void OnReset();
    void AppendComment(const CVDBComment& comment);
    void Mark(std::string_view text, bool reset = false);

    CCtrlRichEdit* m_display;
    CCtrlEdit* m_edit;
    QPushButton* m_submit;
    QPushButton* m_reset;
    QPushButton* m_close;
    std::unique_ptr<Commentary> m_commentary;
    int m_amendKey = 0;
    bool m_displayEmpty = true;
    bool m_expanding = false;
};
