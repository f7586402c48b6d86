#pragma once
// The form of the nodes that only group others (the pilots node among them): a hint to open
// the tree.
#include <string_view>

#include "aerotally/ui/forms/BasicForm.h"

class CDBPilotList : public CBasicForm {
    Q_OBJECT
public:
    static constexpr std::string_view kHint = "Expand the tree to examine its contents.";

    explicit CDBPilotList(QWidget* parent = nullptr);
    std::string_view ClassName() const override { return "CDBPilotList"; }
    void LoadControls() override {}
    void StoreControls() override {}
};
