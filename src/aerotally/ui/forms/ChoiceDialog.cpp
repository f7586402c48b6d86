/*
 * Asks the user to pick one entry of a list and gives back its index, or -1. The constructor
 * builds the dialog with nothing selected, and Choose runs it modally, reading the list only after
 * OK. QtChoicePrompt wraps this for callers on other threads and supplies the fallback prompt as
 * the second callable.
 */
#include "aerotally/ui/forms/ChoiceDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "aerotally/ui/forms/QtText.h"
#include "aerotally/ui/window/QtServices.h"

ChoiceDialog::ChoiceDialog(std::string_view text, const std::vector<std::string>& choices, QWidget* parent)
    : QDialog(parent), m_text(new QPlainTextEdit(this)), m_choice(new QComboBox(this))
{
    setWindowTitle("Warning");
    setWindowFlag(Qt::WindowStaysOnTopHint);
    QString message = ToQString(text);
    m_text->setPlainText(message.replace("\r\n", "\n"));
    m_text->setReadOnly(true);
    m_text->setObjectName("message");

    for (const std::string& choice : choices)
        m_choice->addItem(QString::fromStdString(choice));
    // A combo box selects its first entry by itself when it is filled, so the selection is cleared
    // after the loop, not before it.
    m_choice->setCurrentIndex(-1);
    m_choice->setObjectName("choice");

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    m_ok->setEnabled(false);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Only the user's choice counts: activated is not emitted for programmatic changes.
    connect(m_choice, &QComboBox::activated, this, [this](int index) { m_ok->setEnabled(index >= 0); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    layout->addWidget(m_choice);
    layout->addWidget(buttons);
}

int ChoiceDialog::Choose()
{
    show();
    raise();
    activateWindow();
    if (exec() != QDialog::Accepted)
        return -1;
    return m_choice->currentIndex();
}

int QtChoicePrompt::Choose(std::string_view text, const std::vector<std::string>& choices)
{
    // Both callables refer to this copy and to choices, so they must finish before this function
    // returns.
    const std::string copy(text);
    return OnInterfaceThread([&] { return ChoiceDialog(copy, choices).Choose(); },
                             [&] { return ChoicePrompt::Fallback().Choose(copy, choices); });
}
