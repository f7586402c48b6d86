#pragma once
// The form of the "Leader Boards" settings node: how many live leader boards are in use, and
// for each board its name and the 21 items it shows. Every change is stored at once, so there
// is nothing to save; rows beyond the count are emptied and disabled, their settings kept.
#include <array>

#include "aerotally/ui/forms/BasicForm.h"
#include "aerotally/ui/live/LeaderBoardSettings.h"

class QCheckBox;
class QSpinBox;

class CLLBForm : public CBasicForm {
    Q_OBJECT
public:
    explicit CLLBForm(QWidget* parent = nullptr);

    std::string_view ClassName() const override { return "CLLBForm"; }
    std::string ProfileSection() const override { return std::string(LeaderBoardSettings::kSection); }
    void OnInitialUpdate() override;
    void LoadControls() override;
    void StoreControls() override {}

private:
    struct Row {
        CCtrlEdit* name = nullptr;
        std::array<QCheckBox*, LeaderBoardSettings::kItems> items{};
    };

    void ShowBoards(int count);
    void EnableBoard(int board, bool on);
    void OnChangeCount(int count);
    void OnChangeName(int board);
    void OnClickItem(int board, int item, bool checked);

    QSpinBox* m_count;
    std::array<Row, LeaderBoardSettings::kMaxBoards> m_rows;
};
