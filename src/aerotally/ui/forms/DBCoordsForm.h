#pragma once
// The base of the record forms that show a position: thirteen fields in which it can be typed
// as degrees and decimal minutes, UTM or national grid. A change in one system validates the
// record, converts that system, writes the other two and saves; the form's own writing into
// the fields never counts as a change.
#include <string>

#include "aerotally/ui/forms/CoordEntry.h"
#include "aerotally/ui/forms/DBObjectForm.h"

class CCtrlEdit;
class QComboBox;

class CDBCoordsForm : public CDBObjectForm {
    Q_OBJECT
public:
    using Mode = CoordEntry::Mode;

    explicit CDBCoordsForm(QWidget* parent = nullptr);
    std::string_view ClassName() const override { return "CDBCoordsForm"; }

    // The change handlers of the three systems; each answers whether the record was saved.
    bool OnChangeLL() { return OnChange(Mode::LatLong); }
    bool OnChangeUTM() { return OnChange(Mode::UTM); }
    bool OnChangeOSG() { return OnChange(Mode::OSGrid); }
    // Another field changed: the last system typed is converted and saved again with it.
    bool OnChangeOther();

    // Stores the mode and validates the record with it; the result is the coordinates' validity.
    bool SetEntryMode(Mode mode);
    Mode EntryMode() const { return m_entry.mode; }
    // For a record just loaded: no system typed yet, coordinates not validated.
    void ResetEntry();
    // Appends the problems of the current mode's fields; true when there are none.
    bool ValidateCoords(std::string& message);
    bool AreCoordsValid() const { return m_coordsValid; }

    void SetLL(const LatLong& position);
    void SetUTM(const UTMGridRef& grid, int zone = -1);
    void SetOSG(const OSGridRef& grid);
    bool UpdateFromLL() { return UpdateFrom(Mode::LatLong); }
    bool UpdateFromUTM() { return UpdateFrom(Mode::UTM); }
    bool UpdateFromOSG() { return UpdateFrom(Mode::OSGrid); }

    void SetCoordsReadOnly(bool readOnly);
    // Empties the degree, minute and UTM easting and northing fields: a position not typed yet.
    void ClearPositionFields();
    // Empties all ten fields and leaves no hemisphere chosen.
    void ClearCoords();
    // No position shown: the latitude degrees are empty.
    bool IsPositionEmpty() const;

    double Latitude() const { return m_entry.latitude; }
    double Longitude() const { return m_entry.longitude; }
    // The position last converted.
    LatLong Position() const { return LatLong::FromDegrees(m_entry.longitude, m_entry.latitude); }
    int MinuteDecimals() const { return m_entry.minuteDecimals; }
    void SetMinuteDecimals(int decimals) { m_entry.minuteDecimals = decimals; }

protected:
    void OnUserChange() override { OnChangeOther(); }
    // The coordinate fields with their labels, for the form to place.
    QWidget* CoordsPanel() const { return m_panel; }

private:
    bool OnChange(Mode mode);
    bool UpdateFrom(Mode mode);
    void ReadControls();
    // Writes the fields that differ from the controls, without announcing it as a change.
    void WriteControls();

    CoordEntry m_entry;
    bool m_updating = false;
    bool m_coordsValid = false;
    QWidget* m_panel;
    CCtrlEdit* m_latDegrees;
    CCtrlEdit* m_latMinutes;
    QComboBox* m_latHemisphere;
    CCtrlEdit* m_lonDegrees;
    CCtrlEdit* m_lonMinutes;
    QComboBox* m_lonHemisphere;
    CCtrlEdit* m_utmEasting;
    CCtrlEdit* m_utmNorthing;
    CCtrlEdit* m_utmZone;
    QComboBox* m_utmHemisphere;
    CCtrlEdit* m_osLetters;
    CCtrlEdit* m_osEasting;
    CCtrlEdit* m_osNorthing;
};
