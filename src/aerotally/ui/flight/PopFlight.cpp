#include "aerotally/ui/flight/PopFlight.h"

#include <QFontMetrics>

#include "aerotally/ui/flight/FlightPlot.h"
#include "aerotally/ui/window/MainFrame.h"

namespace {

// The dialog's size in dialog units: a quarter of the average character width across, an eighth
// of the character height down.
constexpr int kWidthUnits = 597;
constexpr int kHeightUnits = 444;

}  // namespace

CPopFlight::CPopFlight(int resultKey, QWidget* parent) : CDlgFrm(parent)
{
    const QFontMetrics metrics(font());
    resize(kWidthUnits * metrics.averageCharWidth() / 4, kHeightUnits * metrics.height() / 8);
    // The plot's popup mode (0) shows the result's flight.
    CreateView({"CFlightPlot", [] { return new CFlightPlot; }}, resultKey, 0);
    // After the plot's initial update, which titles the window it is in.
    setWindowTitle("Flight View");
}

CFlightPlot* CPopFlight::Plot() const
{
    return static_cast<CFlightPlot*>(View());
}
