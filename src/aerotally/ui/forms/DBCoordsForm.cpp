/*
 * Keeps one position in step across three notations on a record form. The controls and
 * m_entry.fields are two copies of the same thirteen values: ReadControls copies the controls into
 * the entry, the entry validates or converts there, and WriteControls shows the result. A user's
 * change passes from OnChange through SetEntryMode, which validates, to UpdateFrom, which
 * converts, and then to SaveRecord. The entry remembers the system last typed, so a change of
 * another field converts from that system again. m_updating holds OnChange back while the controls
 * are written.
 */
#include "aerotally/ui/forms/DBCoordsForm.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>

#include "aerotally/ui/forms/CtrlEdit.h"
#include "aerotally/ui/forms/ValidationMessage.h"

namespace {

constexpr std::string_view kNoConversion = "The position cannot be converted.";

void ShowText(CCtrlEdit& edit, const std::string& text)
{
    // Replacing an equal text would cost the user the cursor position and the undo history of the
    // field being typed in.
    if (edit.GetText() != text)
        edit.SetText(text);
}

void ShowIndex(QComboBox& combo, int index)
{
    if (combo.currentIndex() != index)
        combo.setCurrentIndex(index);
}

}  // namespace

CDBCoordsForm::CDBCoordsForm(QWidget* parent) : CDBObjectForm(parent)
{
    m_panel = new QWidget(Body());
    auto* grid = new QGridLayout(m_panel);
    const auto edit = [this](const char* control, int width) {
        auto* field = new CCtrlEdit(CCtrlEdit::Lines::Single, m_panel);
        field->setObjectName(control);
        // Room for the given number of zeros in the field's font plus 16 pixels: a width of 3 fits
        // "000".
        field->setFixedWidth(field->fontMetrics().horizontalAdvance(QString(width, '0')) + 16);
        return field;
    };
    const auto combo = [this](const char* control, const char* first, const char* second) {
        auto* list = new QComboBox(m_panel);
        list->setObjectName(control);
        list->addItems({first, second});
        return list;
    };
    const auto label = [this](const char* text) { return new QLabel(text, m_panel); };

    // Qt's default tab order follows the order of creation, so moving these lines changes how the
    // Tab key walks through the fields.
    m_latDegrees = edit("1412", 3);
    m_latMinutes = edit("1413", 9);
    m_latHemisphere = combo("1424", "N", "S");
    m_lonDegrees = edit("1415", 3);
    m_lonMinutes = edit("1416", 9);
    m_lonHemisphere = combo("1423", "E", "W");
    m_utmEasting = edit("1418", 6);
    m_utmNorthing = edit("1419", 7);
    m_utmZone = edit("1420", 2);
    m_utmHemisphere = combo("1583", "N", "S");
    m_osLetters = edit("1306", 2);
    m_osEasting = edit("1307", 5);
    m_osNorthing = edit("1308", 5);

    const auto axisRow = [&](int row, const char* name, CCtrlEdit* degrees, CCtrlEdit* minutes, QComboBox* hemisphere) {
        grid->addWidget(label(name), row, 0);
        grid->addWidget(degrees, row, 1);
        grid->addWidget(label("\u00b0"), row, 2);
        grid->addWidget(minutes, row, 3);
        grid->addWidget(label("'"), row, 4);
        grid->addWidget(hemisphere, row, 5);
    };
    axisRow(0, "Latitude:", m_latDegrees, m_latMinutes, m_latHemisphere);
    axisRow(1, "Longitude:", m_lonDegrees, m_lonMinutes, m_lonHemisphere);
    grid->addWidget(label("UTM Easting:"), 2, 0);
    grid->addWidget(m_utmEasting, 2, 1, 1, 3);
    grid->addWidget(label("m"), 2, 4);
    grid->addWidget(label("Zone:"), 2, 5);
    grid->addWidget(m_utmZone, 2, 6);
    grid->addWidget(label("UTM Northing:"), 3, 0);
    grid->addWidget(m_utmNorthing, 3, 1, 1, 3);
    grid->addWidget(label("m"), 3, 4);
    grid->addWidget(label("Hemisphere:"), 3, 5);
    grid->addWidget(m_utmHemisphere, 3, 6);
    grid->addWidget(label("OS Grid Ref:"), 4, 0);
    grid->addWidget(m_osLetters, 4, 1);
    grid->addWidget(m_osEasting, 4, 3);
    grid->addWidget(m_osNorthing, 4, 5, 1, 2);
    // The empty column 7 takes the spare width, so the fields stay together on the left.
    grid->setColumnStretch(7, 1);

    // Both signals come from the user only: the setters do not send textEdited, and
    // setCurrentIndex does not send activated.
    for (CCtrlEdit* field : {m_latDegrees, m_latMinutes, m_lonDegrees, m_lonMinutes})
        connect(field, &CCtrlEdit::textEdited, this, &CDBCoordsForm::OnChangeLL);
    for (QComboBox* list : {m_latHemisphere, m_lonHemisphere})
        connect(list, &QComboBox::activated, this, &CDBCoordsForm::OnChangeLL);
    for (CCtrlEdit* field : {m_utmEasting, m_utmNorthing, m_utmZone})
        connect(field, &CCtrlEdit::textEdited, this, &CDBCoordsForm::OnChangeUTM);
    connect(m_utmHemisphere, &QComboBox::activated, this, &CDBCoordsForm::OnChangeUTM);
    for (CCtrlEdit* field : {m_osLetters, m_osEasting, m_osNorthing})
        connect(field, &CCtrlEdit::textEdited, this, &CDBCoordsForm::OnChangeOSG);
}

bool CDBCoordsForm::OnChange(Mode mode)
{
    if (m_updating)
        return false;
    // The mode is kept even when validation fails, so a later OnChangeOther tries the same system
    // again.
    if (!SetEntryMode(mode))
        return false;
    // UpdateFrom has already written the fields back when it reports failure; only the saving is
    // skipped.
    if (!UpdateFrom(mode)) {
        ValidationMessage message;
        message.Add(kNoConversion);
        Report(message);
        return false;
    }
    // SaveRecord validates a second time, now with the fields as the conversion left them.
    return SaveRecord();
}

bool CDBCoordsForm::OnChangeOther()
{
    // With no system typed since ResetEntry there is nothing to convert from, so the coordinate
    // fields are not recalculated.
    if (m_entry.mode == Mode::None)
        return SaveRecord();
    return OnChange(m_entry.mode);
}

bool CDBCoordsForm::SetEntryMode(Mode mode)
{
    // The mode goes in before Validate because ValidateCoords checks the fields of the current
    // mode. The flag is false while Validate runs, so AreCoordsValid answers false to code called
    // from there.
    m_entry.mode = mode;
    m_coordsValid = false;
    m_coordsValid = Validate();
    return m_coordsValid;
}

void CDBCoordsForm::ResetEntry()
{
    m_entry.mode = Mode::None;
    m_coordsValid = false;
}

bool CDBCoordsForm::ValidateCoords(std::string& message)
{
    // Typed text is only in the controls until it is read, so the entry would otherwise judge old
    // values.
    ReadControls();
    return m_entry.ValidateCoords(message);
}

void CDBCoordsForm::SetLL(const LatLong& position)
{
    // WriteControls has to follow, here and in SetUTM and SetOSG: the next ReadControls would
    // otherwise overwrite the entry's new fields with the old control texts.
    m_entry.SetLL(position);
    WriteControls();
}

void CDBCoordsForm::SetUTM(const UTMGridRef& grid, int zone)
{
    m_entry.SetUTM(grid, zone);
    WriteControls();
}

void CDBCoordsForm::SetOSG(const OSGridRef& grid)
{
    m_entry.SetOSG(grid);
    WriteControls();
}

bool CDBCoordsForm::UpdateFrom(Mode mode)
{
    ReadControls();
    const bool converted = m_entry.UpdateFrom(mode);
    WriteControls();
    return converted;
}

void CDBCoordsForm::SetCoordsReadOnly(bool readOnly)
{
    for (CCtrlEdit* field : {m_latDegrees, m_latMinutes, m_lonDegrees, m_lonMinutes, m_utmEasting, m_utmNorthing,
                             m_utmZone, m_osLetters, m_osEasting, m_osNorthing})
        field->setReadOnly(readOnly);
    // A combo box has no read-only state, so it is disabled instead.
    for (QComboBox* list : {m_latHemisphere, m_lonHemisphere, m_utmHemisphere})
        list->setEnabled(!readOnly);
}

void CDBCoordsForm::ClearPositionFields()
{
    // The zone, the hemispheres and the grid reference stay as the entry holds them.
    CoordFields& f = m_entry.fields;
    for (std::string* field :
         {&f.latDegrees, &f.latMinutes, &f.lonDegrees, &f.lonMinutes, &f.utmEasting, &f.utmNorthing})
        field->clear();
    WriteControls();
}

void CDBCoordsForm::ClearCoords()
{
    m_entry.fields = CoordFields{};
    // -1 is Qt's index for no current item. Only the fields are reset: the entry's mode, latitude
    // and longitude stay, so Position still gives the last one.
    m_entry.fields.latHemisphere = m_entry.fields.lonHemisphere = m_entry.fields.utmHemisphere = -1;
    WriteControls();
}

bool CDBCoordsForm::IsPositionEmpty() const
{
    // Asks the control, not the entry, so text that has not been read yet counts too.
    return m_latDegrees->IsEmpty();
}

void CDBCoordsForm::ReadControls()
{
    // Texts are copied as typed, without parsing; a combo box with nothing chosen gives -1.
    CoordFields& f = m_entry.fields;
    f.latDegrees = m_latDegrees->GetLineText(0);
    f.latMinutes = m_latMinutes->GetLineText(0);
    f.latHemisphere = m_latHemisphere->currentIndex();
    f.lonDegrees = m_lonDegrees->GetLineText(0);
    f.lonMinutes = m_lonMinutes->GetLineText(0);
    f.lonHemisphere = m_lonHemisphere->currentIndex();
    f.utmEasting = m_utmEasting->GetLineText(0);
    f.utmNorthing = m_utmNorthing->GetLineText(0);
    f.utmZone = m_utmZone->GetLineText(0);
    f.utmHemisphere = m_utmHemisphere->currentIndex();
    f.osLetters = m_osLetters->GetLineText(0);
    f.osEasting = m_osEasting->GetLineText(0);
    f.osNorthing = m_osNorthing->GetLineText(0);
}

void CDBCoordsForm::WriteControls()
{
    // The earlier value is put back at the end, not false, so a call made while the flag is
    // already set does not lift the guard early.
    const bool was = m_updating;
    m_updating = true;
    const CoordFields& f = m_entry.fields;
    ShowText(*m_latDegrees, f.latDegrees);
    ShowText(*m_latMinutes, f.latMinutes);
    ShowIndex(*m_latHemisphere, f.latHemisphere);
    ShowText(*m_lonDegrees, f.lonDegrees);
    ShowText(*m_lonMinutes, f.lonMinutes);
    ShowIndex(*m_lonHemisphere, f.lonHemisphere);
    ShowText(*m_utmEasting, f.utmEasting);
    ShowText(*m_utmNorthing, f.utmNorthing);
    ShowText(*m_utmZone, f.utmZone);
    ShowIndex(*m_utmHemisphere, f.utmHemisphere);
    ShowText(*m_osLetters, f.osLetters);
    ShowText(*m_osEasting, f.osEasting);
    ShowText(*m_osNorthing, f.osNorthing);
    m_updating = was;
}
