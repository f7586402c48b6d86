#pragma once
// The "which of these?" dialog: a read-only message above a drop-down list with nothing
// chosen; OK stays disabled until the user picks an entry.
#include <QDialog>
#include <string>
#include <string_view>
#include <vector>

#include "aerotally/db/ChoicePrompt.h"

class QComboBox;
class QPlainTextEdit;
class QPushButton;

class ChoiceDialog : public QDialog {
    Q_OBJECT
public:
    ChoiceDialog(std::string_view text, const std::vector<std::string>& choices, QWidget* parent = nullptr);

    // Runs the dialog; the chosen index, or -1 when cancelled or closed.
    int Choose();

private:
    QPlainTextEdit* m_text;
    QComboBox* m_choice;
    QPushButton* m_ok;
};

// The choice over Qt: a worker's question is shown by the interface thread while the worker
// waits for the answer.
class QtChoicePrompt : public ChoicePrompt {
public:
    int Choose(std::string_view text, const std::vector<std::string>& choices) override;
};
