/*
 * Shows and edits the stored settings of one flight data view, with a line of controls for each
 * trace row. ShowRecord binds the form to a view's settings and has to come before LoadControls,
 * which does nothing without them. From there EnableRows and EnableRow fill the rows in use and
 * blank the others. The setting methods work both ways: the source argument says whether the
 * control is written to the settings or filled from them. Filling must not look like a user's
 * change, or it would write back to the settings.
 */
#include "aerotally/ui/flight/DataForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

#include "aerotally/ui/explorer/ExplorerModel.h"
#include "aerotally/ui/explorer/LeftView.h"
#include "aerotally/ui/forms/CtrlEdit.h"
#include "aerotally/ui/forms/QtText.h"
#include "platform/Profile.h"

namespace {

// Entry i shows texts[i] with item data i + 1; nothing is selected unless an entry carries
// the data asked for.
template <size_t N> void FillList(QComboBox& combo, const std::array<std::string_view, N>& texts, int selectedData)
{
    const QSignalBlocker blocker(combo);
    // Rows are filled again whenever they are enabled, so old entries must go first or they would
    // double.
    combo.clear();
    for (size_t i = 0; i < N; ++i)
        combo.addItem(ToQString(texts[i]), static_cast<int>(i) + 1);
    // Qt selects the first entry added to an empty list, so the selection is set even when nothing
    // matches: findData then gives -1, which clears it.
    combo.setCurrentIndex(combo.findData(selectedData));
}

// The item data of the selection; -1 when nothing is selected.
int SelectedData(const QComboBox& combo)
{
    return combo.currentIndex() < 0 ? -1 : combo.currentData().toInt();
}

// Blanks the display but keeps the entries; the stored setting is not touched.
void ClearSelection(QComboBox& combo)
{
    const QSignalBlocker blocker(combo);
    combo.setCurrentIndex(-1);
}

// Row 3's colour list, for example, is named "Colour3". The grid's parent widget takes ownership
// of the list.
QComboBox* AddList(QGridLayout& grid, int row, int column, const QString& name, int number)
{
    auto* combo = new QComboBox;
    combo->setObjectName(name + QString::number(number));
    grid.addWidget(combo, row, column);
    return combo;
}

}  // namespace

CDataForm::CDataForm(QWidget* parent) : CBasicForm(parent)
{
    setObjectName("CDataForm");
    auto* outer = new QVBoxLayout(this);
    auto* group = new QGroupBox("Flight Data", this);
    outer->addWidget(group);
    outer->addStretch();
    auto* grid = new QGridLayout(group);

    grid->addWidget(new QLabel("Traces:"), 0, 0);
    m_traces = new QSpinBox;
    m_traces->setObjectName("Traces");
    // The control cannot hold 0, although a view may have 0 stored; LoadControls handles that
    // case.
    m_traces->setRange(1, kRows);
    grid->addWidget(m_traces, 0, 1);
    grid->addWidget(new QLabel("View Name:"), 0, 2);
    m_name = new CCtrlEdit;
    m_name->setObjectName("ViewName");
    m_name->setFixedHeight(m_traces->sizeHint().height());
    grid->addWidget(m_name, 0, 3, 1, 3);

    const char* headings[] = {"Attribute:", "Average:", "Colour:", "Style:", "Ovelay:"};
    for (int column = 0; column < 5; ++column)
        grid->addWidget(new QLabel(headings[column]), 1, column + 1);
    for (int r = 0; r < kRows; ++r) {
        const int line = r + 2;
        const int number = r + 1;
        grid->addWidget(new QLabel(QString("%1.").arg(number)), line, 0);
        Row& row = m_rows[static_cast<size_t>(r)];
        row.attribute = AddList(*grid, line, 1, "Attribute", number);
        row.average = AddList(*grid, line, 2, "Average", number);
        row.colour = AddList(*grid, line, 3, "Colour", number);
        row.style = AddList(*grid, line, 4, "Style", number);
        row.overlay = new QCheckBox;
        row.overlay->setObjectName(QString("Ovelay%1").arg(number));
        row.overlay->setVisible(r > 0);
        grid->addWidget(row.overlay, line, 5);

        // The user's changes only: activated and clicked stay silent when the form fills them.
        connect(row.attribute, &QComboBox::activated, this, [this, r] { AttributeSetting(r, SettingSource::Control); });
        connect(row.average, &QComboBox::activated, this, [this, r] { AverageSetting(r, SettingSource::Control); });
        connect(row.colour, &QComboBox::activated, this, [this, r] { ColourSetting(r, SettingSource::Control); });
        connect(row.style, &QComboBox::activated, this, [this, r] { StyleSetting(r, SettingSource::Control); });
        connect(row.overlay, &QCheckBox::clicked, this, [this, r] { OverlaySetting(r, SettingSource::Control); });
    }
    // Unlike activated, valueChanged also fires when code sets the value, which is why
    // LoadControls blocks it.
    connect(m_traces, &QSpinBox::valueChanged, this, &CDataForm::OnTracesChange);
    connect(m_name, &CCtrlEdit::textEdited, this, &CDataForm::OnNameChange);
}

void CDataForm::OnInitialUpdate()
{
    CBasicForm::OnInitialUpdate();
    SetDocTitle("Flight Data");
}

void CDataForm::ShowRecord(int key, int /*extra*/)
{
    // Replaces the settings of a view shown earlier.
    m_settings.emplace(CurrentProfile(), key);
}

std::string CDataForm::ProfileSection() const
{
    return m_settings ? m_settings->Section() : CBasicForm::ProfileSection();
}

void CDataForm::LoadControls()
{
    if (!m_settings)
        return;
    const int count = m_settings->ActiveRows();
    {
        // Without the blocker, setValue would reach OnTracesChange, and merely showing a view with
        // 0 stored traces could store 1.
        const QSignalBlocker blocker(m_traces);
        m_traces->setValue(std::max(count, 1));
        // A view whose traces were never chosen shows no number.
        if (count == 0)
            m_traces->clear();
    }
    m_name->SetText(m_settings->Name());
    EnableRows(count);
}

void CDataForm::OnTracesChange(int count)
{
    if (!m_settings)
        return;
    // Stored before the rows are refreshed. Going from 3 traces to 2 blanks the third row but
    // keeps its settings, so going back to 3 brings them back.
    m_settings->SetActiveRows(count);
    EnableRows(count);
}

void CDataForm::OnNameChange()
{
    if (!m_settings)
        return;
    // The first line of the edit is the name. It is stored on each change, and the explorer label
    // follows when the form is attached to a node.
    const std::string name = m_name->GetLineText(0);
    m_settings->SetName(name);
    if (Explorer() != nullptr && Item() != nullptr)
        Explorer()->Model().SetLabel(*Item(), name);
}

void CDataForm::EnableRows(int count)
{
    for (int r = 0; r < kRows; ++r)
        EnableRow(r, r < count);
}

void CDataForm::EnableRow(int row, bool enable)
{
    const Row& controls = m_rows[static_cast<size_t>(row)];
    // Must precede the setting calls below, because AverageSetting may switch the average list off
    // again.
    for (QComboBox* list : {controls.attribute, controls.average, controls.colour, controls.style})
        list->setEnabled(enable);
    // The first row never gets an overlay, even when it is enabled.
    controls.overlay->setEnabled(enable && row > 0);
    if (enable) {
        // Also fills the average list, so there is no separate call for it here.
        AttributeSetting(row, SettingSource::Stored);
        ColourSetting(row, SettingSource::Stored);
        StyleSetting(row, SettingSource::Stored);
        OverlaySetting(row, SettingSource::Stored);
        return;
    }
    // The stored values stay for when the row comes back.
    for (QComboBox* list : {controls.attribute, controls.average, controls.colour, controls.style})
        ClearSelection(*list);
    const QSignalBlocker blocker(controls.overlay);
    controls.overlay->setChecked(false);
}

void CDataForm::AttributeSetting(int row, SettingSource source)
{
    QComboBox& list = *m_rows[static_cast<size_t>(row)].attribute;
    if (source == SettingSource::Control)
        m_settings->SetAttribute(row, SelectedData(list));
    else
        FillList(list, FlightViewSettings::AttributeTexts(), m_settings->Attribute(row));
    // The attribute decides whether averaging is offered.
    AverageSetting(row, SettingSource::Stored);
}

void CDataForm::AverageSetting(int row, SettingSource source)
{
    const Row& controls = m_rows[static_cast<size_t>(row)];
    QComboBox& list = *controls.average;
    // Reads the attribute from its control, not from the settings, so that list must be filled
    // first. If averaging does not apply, the list is blanked but the stored averaging stays for a
    // later attribute.
    if (!FlightViewSettings::CanAverage(SelectedData(*controls.attribute))) {
        ClearSelection(list);
        list.setEnabled(false);
        return;
    }
    // Item data counts from 1 and the stored averaging from 0: the first entry has data 1 and is
    // stored as 0, and the 1 is added back when showing.
    if (source == SettingSource::Control)
        m_settings->SetAveraging(row, SelectedData(list) - 1);
    else
        FillList(list, FlightViewSettings::AveragingTexts(), m_settings->Averaging(row) + 1);
    list.setEnabled(true);
}

void CDataForm::ColourSetting(int row, SettingSource source)
{
    QComboBox& list = *m_rows[static_cast<size_t>(row)].colour;
    // The colour list has its own fill and read helpers, so SelectedData's numbering is not
    // assumed here.
    if (source == SettingSource::Control)
        m_settings->SetColour(row, GetColourIndex(list));
    else
        FillColourCombo(list, m_settings->Colour(row), false, "Value");
}

void CDataForm::StyleSetting(int row, SettingSource source)
{
    QComboBox& list = *m_rows[static_cast<size_t>(row)].style;
    // The item data is cast straight to ChartStyle, so the order of StyleTexts must match the
    // enum's values counted from 1.
    if (source == SettingSource::Control)
        m_settings->SetStyle(row, static_cast<ChartStyle>(SelectedData(list)));
    else
        FillList(list, FlightViewSettings::StyleTexts(), static_cast<int>(m_settings->Style(row)));
}

void CDataForm::OverlaySetting(int row, SettingSource source)
{
    QCheckBox& box = *m_rows[static_cast<size_t>(row)].overlay;
    if (source == SettingSource::Control) {
        m_settings->SetOverlay(row, box.isChecked());
        return;
    }
    // setChecked emits toggled but not clicked, so showing the stored value does not come back
    // here as a user's change.
    const QSignalBlocker blocker(box);
    box.setChecked(m_settings->Overlay(row));
}
