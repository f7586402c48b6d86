#pragma once
// "Flight View": a dialog filled with the flight plot of one result, as the download form's View
// buttons show the row's last flight.
#include "aerotally/ui/forms/DlgFrm.h"

class CFlightPlot;

class CPopFlight : public CDlgFrm {
    Q_OBJECT
public:
    CPopFlight(int resultKey, QWidget* parent = nullptr);

    CFlightPlot* Plot() const;
};
