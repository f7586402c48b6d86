/*
 * Runs one clear operation on an instrument without blocking the window. The port, type and speed
 * come from m_choice, which loads them from the profile and stores them there after a change of
 * port or type. RunOperation copies them, starts a detached thread and has the answer queued back
 * to ShowResult. Between the two, m_operating keeps the button disabled, even if another port is
 * chosen meanwhile.
 */
#include "aerotally/ui/instruments/GpsTaskForm.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QMetaObject>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <thread>

#include "aerotally/ui/forms/CtrlEdit.h"
#include "aerotally/ui/forms/FormControls.h"
#include "file/FileException.h"
#include "gps/GPS.h"
#include "platform/Profile.h"

// m_choice is given the three combos by reference, so they must be declared, and thereby created,
// before it.
CGpsTaskForm::CGpsTaskForm(const InstrumentFactory& factory, QWidget* parent)
    : CBasicForm(parent), m_factory(factory), m_port(NamedCombo(this, "Port")), m_type(NamedCombo(this, "Type")),
      m_speed(NamedCombo(this, "Speed")), m_choice(factory, *m_port, *m_type, *m_speed),
      m_operation(NamedButton(this, "Operation", "No Operation")), m_progress(new QProgressBar(this)),
      m_status(NamedReadOnlyEdit(this, "Status", CCtrlEdit::Lines::Multiple))
{
    auto* layout = new QVBoxLayout(this);
    QFormLayout* group = AddGroup(*layout, this, "GPS Tasks");
    group->addRow("Port:", m_port);
    group->addRow("Type:", m_type);
    group->addRow("Speed:", m_speed);
    group->addRow(m_operation);
    m_progress->setObjectName("Progress");
    group->addRow(m_progress);
    group->addRow(m_status);
    layout->addStretch(1);
    m_operation->setEnabled(false);

    connect(m_port, &QComboBox::activated, this, &CGpsTaskForm::OnPortChange);
    connect(m_type, &QComboBox::activated, this, &CGpsTaskForm::OnTypeChange);
    connect(m_operation, &QPushButton::clicked, this, &CGpsTaskForm::RunOperation);
}

void CGpsTaskForm::LoadControls()
{
    m_choice.Load(CurrentProfile());
    ShowOperation();
}

void CGpsTaskForm::ShowOperation()
{
    m_operation->setText(QString::fromStdString(GetOperationName()));
    m_operation->setEnabled(m_choice.HasPort() && !m_operating);
}

void CGpsTaskForm::StoreControls()
{
    m_choice.Store(CurrentProfile());
}

std::string CGpsTaskForm::GetOperationName() const
{
    switch (static_cast<InstrumentType>(m_choice.Type())) {
    case InstrumentType::LogIt: return "Clear Tracklog";
    case InstrumentType::Flymaster:
    case InstrumentType::FlymasterSD: return "Clear Comp Mode";
    default: return "No Operation";
    }
}

void CGpsTaskForm::OnPortChange()
{
    m_choice.OnPortChange();
    ShowOperation();
    StoreControls();
}

void CGpsTaskForm::OnTypeChange()
{
    m_choice.OnTypeChange();
    // Only the caption follows the type; whether the button is enabled depends on the port and on
    // m_operating.
    m_operation->setText(QString::fromStdString(GetOperationName()));
    StoreControls();
}

void CGpsTaskForm::RunOperation()
{
    m_operating = true;
    m_operation->setEnabled(false);
    // The combos are read before the thread starts, so the worker uses only copies. The factory is
    // passed by address and has to outlive the detached thread.
    const std::string port = m_choice.PortName();
    const int speed = m_choice.Speed();
    const int type = m_choice.Type();
    m_status->SetText("Clearing tracklog");
    // The driver may take long to answer: the window stays live, and the answer is dropped
    // when the form has gone meanwhile.
    std::thread([factory = &m_factory, type, port, speed, form = QPointer<CGpsTaskForm>(this)] {
        std::string result;
        // A missing driver and a FileException both end as text in result, so ShowResult still
        // runs and releases the button.
        try {
            const std::unique_ptr<GPS> driver = factory->CreateFromNumber(type, false);
            result = driver ? driver->RunClearOperation(port, speed) : "No Operation";
        } catch (const FileException& e) {
            result = e.Message();
        }
        // Posted to the application object because the form may be gone by then. The QPointer is
        // tested inside the queued call, on the thread that owns the widgets, so the form cannot
        // vanish between test and use.
        QMetaObject::invokeMethod(
            qApp,
            [form, result] {
                if (form)
                    form->ShowResult(result);
            },
            Qt::QueuedConnection);
    }).detach();
}

void CGpsTaskForm::ShowResult(const std::string& text)
{
    m_status->SetText(text);
    // Must be reset before ShowOperation, which would otherwise keep the button disabled.
    m_operating = false;
    ShowOperation();
}
