/*
 * Edits the port settings and writes each change to the profile at once, without a separate save
 * step. A row's settings form a chain: the port decides the types on offer, the type decides the
 * speeds, so PortSetting calls TypeSetting, which calls SpeedSetting. The source argument tells
 * whether a control is first refilled from the profile or already holds the user's choice.
 * ShowRows rescans the ports and must rebuild m_portList before any row is loaded, since RowPort
 * looks up the combo's index in that list. Save and restore copy the whole settings section to and
 * from a second one.
 */
#include "aerotally/ui/instruments/PortForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

#include "aerotally/live/UsbAddressFinder.h"
#include "aerotally/live/UsbDeviceSource.h"
#include "aerotally/ui/forms/CtrlEdit.h"
#include "aerotally/ui/forms/FormControls.h"
#include "aerotally/ui/instruments/PortCombos.h"
#include "platform/Profile.h"
#include "platform/Prompt.h"
#include "platform/Text.h"

namespace {

// The position in this list is what gets stored as a row's tag, so reordering the names would
// change the tags already stored.
constexpr std::array kTagNames = {" ", "Red", "Green", "Blue", "Yellow"};

// Appends the zero-based index, so row 0 has "Port0" although its label on the form reads 1.
std::string ControlName(std::string_view control, int index)
{
    return text::Format("%s%d", control, index);
}

}  // namespace

CPortForm::CPortForm(const InstrumentFactory& factory, QWidget* parent) : CBasicForm(parent), m_factory(factory)
{
    auto* layout = new QHBoxLayout(this);

    auto* assignments = new QGroupBox("Port Assignments", this);
    auto* grid = new QGridLayout(assignments);
    const std::array<const char*, 5> headings = {"Tag", "Port", "GPS", "Speed", ""};
    // Shifted by one because column 0 holds the row numbers, which have no heading.
    for (std::size_t column = 0; column < headings.size(); ++column)
        grid->addWidget(new QLabel(headings[column], assignments), 0, static_cast<int>(column) + 1);
    for (int row = 0; row < kRows; ++row)
        BuildRow(*grid, row);
    grid->setRowStretch(kRows + 1, 1);
    layout->addWidget(assignments, 1);

    auto* side = new QVBoxLayout;
    layout->addLayout(side);
    QFormLayout* general = AddGroup(*side, this, "Ports");
    m_numPorts = new QSpinBox(this);
    m_numPorts->setObjectName("NumPorts");
    m_numPorts->setRange(1, kRows);
    general->addRow("Ports:", m_numPorts);
    m_noParallel = NamedCheck(this, "NoParallel", "No parallel:");
    m_safeMode = NamedCheck(this, "SafeMode", "Safe mode:");
    general->addRow(m_noParallel);
    general->addRow(m_safeMode);

    QFormLayout* transient = AddGroup(*side, this, "Transient Port Management");
    m_portNames = NamedEdit(this, "PortNames");
    transient->addRow("Names:", m_portNames);
    QPushButton* freePorts = NamedButton(this, "FreePorts", "Free-up Port Numbers");
    transient->addRow(freePorts);

    side->addWidget(BuildUsbAddresses());
    side->addWidget(BuildSaveRestore());
    side->addStretch(1);

    // valueChanged and textChanged also fire when code sets the value, so OnInitialUpdate has to
    // block them while loading. The clicked signal of the check boxes is not sent by setChecked.
    connect(m_numPorts, &QSpinBox::valueChanged, this, &CPortForm::OnNumPortsChange);
    connect(m_noParallel, &QCheckBox::clicked, this, [this](bool ticked) { WriteProfileBool("NoPll", ticked); });
    connect(m_safeMode, &QCheckBox::clicked, this, &CPortForm::OnSafeMode);
    connect(m_portNames, &QPlainTextEdit::textChanged, this, &CPortForm::OnNamesChange);
    connect(freePorts, &QPushButton::clicked, this, [] { ShowMessage(kNoPortNumbers, PromptIcon::Information); });
}

void CPortForm::BuildRow(QGridLayout& grid, int row)
{
    RowControls& controls = m_rows[static_cast<std::size_t>(row)];
    QWidget* box = grid.parentWidget();
    controls.tag = NamedCombo(box, ControlName("Tag", row));
    for (const char* name : kTagNames)
        controls.tag->addItem(name);
    controls.port = NamedCombo(box, ControlName("Port", row));
    controls.type = NamedCombo(box, ControlName("Type", row));
    controls.speed = NamedCombo(box, ControlName("Speed", row));
    controls.block = NamedCheck(box, ControlName("Block", row), "Block:");
    const int line = row + 1;
    grid.addWidget(new QLabel(QString::number(row + 1), box), line, 0);
    int column = 1;
    for (QWidget* control :
         std::initializer_list<QWidget*>{controls.tag, controls.port, controls.type, controls.speed, controls.block})
        grid.addWidget(control, line, column++);

    // The activated signal comes from the user only, so these handlers pass Control: the selection
    // is kept and written, not refilled from the profile.
    connect(controls.tag, &QComboBox::activated, this, [this, row] { TagSetting(row, SettingSource::Control); });
    connect(controls.port, &QComboBox::activated, this, [this, row] { PortSetting(row, SettingSource::Control); });
    connect(controls.type, &QComboBox::activated, this, [this, row] { TypeSetting(row, SettingSource::Control); });
    connect(controls.speed, &QComboBox::activated, this, [this, row] { SpeedSetting(row, SettingSource::Control); });
    connect(controls.block, &QCheckBox::clicked, this, [this, row] { BlockSetting(row, SettingSource::Control); });
}

QWidget* CPortForm::BuildUsbAddresses()
{
    auto* box = new QGroupBox("USB Port Addresses", this);
    auto* form = new QFormLayout(box);
    for (int slot = 0; slot < kUsbSlots; ++slot) {
        CCtrlEdit* address = NamedEdit(box, ControlName("UsbAddr", slot));
        m_usbAddress[static_cast<std::size_t>(slot)] = address;
        QPushButton* find = NamedButton(box, ControlName("Find", slot), "Find");
        auto* line = new QWidget(box);
        auto* lineLayout = new QHBoxLayout(line);
        lineLayout->setContentsMargins(0, 0, 0, 0);
        lineLayout->addWidget(address, 1);
        lineLayout->addWidget(find);
        form->addRow(QString("USB %1:").arg(slot + 1), line);
        // Fires for text set by code as well, which is how addresses entered by FindUsbAddress and
        // OnResetUsb reach the profile.
        connect(address, &QPlainTextEdit::textChanged, this, [this, slot] { OnUsbAddressChange(slot); });
        connect(find, &QPushButton::clicked, this, [this, slot] { FindUsbAddress(slot); });
    }
    QPushButton* reset = NamedButton(box, "ResetUsb", "Reset");
    form->addRow(reset);
    connect(reset, &QPushButton::clicked, this, &CPortForm::OnResetUsb);
    return box;
}

QWidget* CPortForm::BuildSaveRestore()
{
    auto* box = new QGroupBox("Save/Restore", this);
    auto* grid = new QGridLayout(box);
    QPushButton* save = NamedButton(box, "SaveSettings", "Save Settings");
    QPushButton* saveAs = NamedButton(box, "SaveSettingsAs", "Save Settings As...");
    QPushButton* restore = NamedButton(box, "RestoreSettings", "Restore Settings...");
    QPushButton* remove = NamedButton(box, "DeleteSettings", "Delete Settings...");
    grid->addWidget(save, 0, 0);
    grid->addWidget(saveAs, 0, 1);
    grid->addWidget(restore, 1, 0);
    grid->addWidget(remove, 1, 1);
    connect(save, &QPushButton::clicked, this, &CPortForm::OnSaveSettings);
    connect(restore, &QPushButton::clicked, this, &CPortForm::OnRestoreSettings);
    for (QPushButton* button : {saveAs, remove})
        connect(button, &QPushButton::clicked, this, [] { ShowMessage(kNotImplemented, PromptIcon::Information); });
    return box;
}

std::unique_ptr<UsbDeviceSource> CPortForm::MakeDeviceSource() const
{
    return std::make_unique<SystemUsbDevices>();
}

// Loads the whole form from the profile. It can run again on a form already in use, as
// OnRestoreSettings does.
void CPortForm::OnInitialUpdate()
{
    SetDocTitle("Port Settings");
    const PortRowSettings settings(CurrentProfile());
    const std::string names = settings.ManualPorts();
    {
        // With signals blocked, filling the controls neither writes to the profile nor rescans the
        // ports for each one. A count that the spin box had to adjust is therefore not written
        // back here.
        const QSignalBlocker namesBlocker(m_portNames);
        const QSignalBlocker countBlocker(m_numPorts);
        m_portNames->SetText(names);
        // No count stored, or one out of range, shows the nearest the spin allows.
        m_numPorts->setValue(GetProfileInt("NumPorts", -1));
        const QSignalBlocker parallelBlocker(m_noParallel);
        const QSignalBlocker safeBlocker(m_safeMode);
        m_noParallel->setChecked(settings.RunOneAfterAnother());
        m_safeMode->setChecked(settings.SafeMode());
    }
    // The filter has to be set before ShowRows, which scans the ports with it.
    m_ports.SetPortFilter(names);
    ShowRows(m_numPorts->value());
    for (int slot = 0; slot < kUsbSlots; ++slot) {
        CCtrlEdit& address = *m_usbAddress[static_cast<std::size_t>(slot)];
        const QSignalBlocker blocker(&address);
        address.SetText(settings.UsbAddress(slot));
    }
}

// Reloads all rows after a change of the count or of the ports. With a count of 3, rows 0 to 2 are
// loaded from the profile and the rest are emptied and disabled.
void CPortForm::ShowRows(int count)
{
    m_ports.ScanPorts();
    // Built anew from the fresh scan. Pointers obtained earlier from RowPort are invalid after
    // this.
    m_portList.emplace(m_ports);
    for (int row = 0; row < kRows; ++row)
        EnableRow(row, row < count);
}

void CPortForm::EnableRow(int row, bool enable)
{
    const RowControls& controls = m_rows[static_cast<std::size_t>(row)];
    for (QWidget* control :
         std::initializer_list<QWidget*>{controls.tag, controls.port, controls.type, controls.speed, controls.block})
        control->setEnabled(enable);
    // Type and speed are not loaded here because PortSetting passes on to them.
    if (enable) {
        TagSetting(row, SettingSource::Stored);
        PortSetting(row, SettingSource::Stored);
        BlockSetting(row, SettingSource::Stored);
        return;
    }
    // Nothing is written: the row keeps what is stored for it.
    controls.tag->setCurrentIndex(0);
    // Neither clear nor setCurrentIndex sends activated, so emptying the lists does not reach the
    // handlers that write settings.
    for (QComboBox* list : {controls.port, controls.type, controls.speed})
        list->clear();
    controls.block->setChecked(false);
}

// FillPortCombo adds one item per entry in list order, so the combo's index is also the entry's
// index. Returns null before the first scan, without a selection, or when the index lies beyond
// the list. The pointer leads into m_portList and should not be kept across ShowRows.
const PortEntry* CPortForm::RowPort(int row) const
{
    const int index = m_rows[static_cast<std::size_t>(row)].port->currentIndex();
    if (!m_portList || index < 0 || index >= static_cast<int>(m_portList->Entries().size()))
        return nullptr;
    return &m_portList->Entries()[static_cast<std::size_t>(index)];
}

// A row without a port counts as not USB.
bool CPortForm::IsUsbRow(int row) const
{
    const PortEntry* port = RowPort(row);
    return port != nullptr && port->IsUsb();
}

void CPortForm::TagSetting(int row, SettingSource source)
{
    QComboBox& tag = *m_rows[static_cast<std::size_t>(row)].tag;
    if (source == SettingSource::Stored) {
        const int stored = PortRowSettings(CurrentProfile()).Tag(row);
        // A stored tag outside the list falls back to the blank one: with five names, 4 selects
        // Yellow and 5 becomes 0. The write below then replaces the stored number too.
        tag.setCurrentIndex(stored >= 0 && stored < tag.count() ? stored : 0);
    }
    WriteProfileInt(PortRowSettings::RowKey("Tag", row), tag.currentIndex());
}

// A row whose port is not present now (an adapter unplugged, a transient name being typed)
// shows no port; its stored port, type and speed are kept for when it comes back.
void CPortForm::PortSetting(int row, SettingSource source)
{
    // Needs m_portList to be set, which ShowRows sees to before it enables a row.
    if (source == SettingSource::Stored)
        FillPortCombo(*m_rows[static_cast<std::size_t>(row)].port, *m_portList,
                      PortRowSettings(CurrentProfile()).Port(row));
    if (const PortEntry* port = RowPort(row))
        WriteProfileString(PortRowSettings::RowKey("Port", row), port->port);
    // Even after a choice by hand the type is read as Stored, because the old type list belonged
    // to the previous port.
    TypeSetting(row, SettingSource::Stored);
}

// Refills the type list for the row's port when the source is Stored, then writes the selection
// and reloads the speed. What is stored is the position in the list, not the factory number, and
// USB and other ports have separate keys, so switching between them does not overwrite the other's
// type.
void CPortForm::TypeSetting(int row, SettingSource source)
{
    QComboBox& type = *m_rows[static_cast<std::size_t>(row)].type;
    const bool usb = IsUsbRow(row);
    if (source == SettingSource::Stored)
        FillTypeCombo(type, TypeListModel(m_factory, RowPort(row), PortRowSettings(CurrentProfile()).Type(row, usb)));
    if (RowPort(row) != nullptr)
        WriteProfileInt(PortRowSettings::TypeKey(row, usb), type.currentIndex());
    SpeedSetting(row, SettingSource::Stored);
}

// Ends the chain from port to type to speed. The list is made from the type's factory number, held
// as item data, while the value written is again the position in the list. Without a port nothing
// is written, so the stored speed survives.
void CPortForm::SpeedSetting(int row, SettingSource source)
{
    const RowControls& controls = m_rows[static_cast<std::size_t>(row)];
    const bool usb = IsUsbRow(row);
    if (source == SettingSource::Stored)
        FillSpeedCombo(*controls.speed,
                       SpeedListModel(m_factory, InstrumentTypeFromNumber(SelectedNumber(*controls.type)), false,
                                      PortRowSettings(CurrentProfile()).Speed(row, usb))
                           .List());
    if (RowPort(row) != nullptr)
        WriteProfileInt(PortRowSettings::SpeedKey(row, usb), controls.speed->currentIndex());
}

void CPortForm::BlockSetting(int row, SettingSource source)
{
    QCheckBox& block = *m_rows[static_cast<std::size_t>(row)].block;
    if (source == SettingSource::Stored)
        block.setChecked(PortRowSettings(CurrentProfile()).Blocked(row));
    // Runs after a load as well, so the profile then holds an explicit value for the row.
    WriteProfileBool(PortRowSettings::RowKey("Block", row), block.isChecked());
}

void CPortForm::OnNumPortsChange(int count)
{
    WriteProfileInt("NumPorts", count);
    // Lowering the count only empties the controls of the dropped rows. Their settings stay in the
    // profile and come back when the count is raised again.
    ShowRows(count);
}

// Runs on each edit of the text, so the ports are rescanned while a name is still being typed. The
// new filter must be in place before ShowRows scans.
void CPortForm::OnNamesChange()
{
    const std::string names = m_portNames->GetText();
    WriteProfileString("ManPort", names);
    m_ports.SetPortFilter(names);
    ShowRows(m_numPorts->value());
}

void CPortForm::OnSafeMode(bool ticked)
{
    // The effects are explained only when the mode is switched on; the setting is written in both
    // cases.
    if (ticked)
        ShowMessage(kSafeModeEffects, PromptIcon::Information);
    WriteProfileBool("Safe", ticked);
}

void CPortForm::OnUsbAddressChange(int slot)
{
    WriteProfileString(PortRowSettings::UsbAddressKey(slot), m_usbAddress[static_cast<std::size_t>(slot)]->GetText());
}

void CPortForm::FindUsbAddress(int slot)
{
    const std::unique_ptr<UsbDeviceSource> devices = MakeDeviceSource();
    UsbAddressFinder finder(CurrentProfile(), *devices);
    UsbAddressFinder::Addresses known;
    // Collects the addresses now shown for all slots, the searched one included, as input for the
    // finder. Addresses must have room for as many entries as m_usbAddress, since transform does
    // not check the target's size.
    std::ranges::transform(m_usbAddress, known.begin(), [](const CCtrlEdit* edit) { return edit->GetText(); });
    // When nothing is found the slot keeps its present text. A found address is stored through the
    // edit's textChanged handler.
    if (const std::optional<std::string> address = finder.FindAddress(slot, known))
        m_usbAddress[static_cast<std::size_t>(slot)]->SetText(*address);
}

void CPortForm::OnResetUsb()
{
    // Any answer other than Ok leaves the addresses and the finder's key entry as they are.
    if (ShowMessage(kResetQuestion, PromptIcon::Warning, PromptButtons::OkCancel) != PromptAnswer::Ok)
        return;
    WriteProfileString(UsbAddressFinder::kKeyEntry, "");
    for (CCtrlEdit* address : m_usbAddress)
        address->SetText("");
}

void CPortForm::OnSaveSettings()
{
    CopySettings(PortRowSettings::kSection, PortRowSettings::kSavedSection);
}

void CPortForm::OnRestoreSettings()
{
    CopySettings(PortRowSettings::kSavedSection, PortRowSettings::kSection);
    // The copy changes only the profile, so the controls must be reloaded; otherwise they would go
    // on showing the values from before the restore.
    OnInitialUpdate();
}

// Works in either direction: saving copies the live section to the saved one, restoring copies it
// back. The message names both sections in the order of the copy.
void CPortForm::CopySettings(std::string_view from, std::string_view to) const
{
    PortRowSettings::CopySettings(CurrentProfile(), from, to);
    ShowMessage(text::Format(kTransferred, from, to), PromptIcon::Information);
}
