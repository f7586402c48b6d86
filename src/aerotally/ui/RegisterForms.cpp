/*
 * Hands the main frame a list of entries, each pairing a class name as text with a factory for
 * that class. No form is constructed here: an entry holds only the name and a lambda that runs new
 * when it is called. Two calls of one factory therefore give two separate objects, and nothing
 * here keeps or deletes them.
 */
#include "aerotally/ui/RegisterForms.h"

#include "aerotally/ui/AttributeForms.h"
#include "aerotally/ui/DBAdjustForm.h"
#include "aerotally/ui/DBCommentForm.h"
#include "aerotally/ui/DBCompForm.h"
#include "aerotally/ui/DBEventForm.h"
#include "aerotally/ui/DBGPSForm.h"
#include "aerotally/ui/DBIncidentForm.h"
#include "aerotally/ui/DBInetForm.h"
#include "aerotally/ui/DBInitForm.h"
#include "aerotally/ui/DBParamForm.h"
#include "aerotally/ui/DBPilotForm.h"
#include "aerotally/ui/DBPilotList.h"
#include "aerotally/ui/DBRemindForm.h"
#include "aerotally/ui/DBResultForm.h"
#include "aerotally/ui/DBScoringForm.h"
#include "aerotally/ui/DBSummingForm.h"
#include "aerotally/ui/DBTaskForm.h"
#include "aerotally/ui/DBTaskWpForm.h"
#include "aerotally/ui/DBTotalsForm.h"
#include "aerotally/ui/DBWayptForm.h"
#include "aerotally/ui/DataForm.h"
#include "aerotally/ui/DownloadForm.h"
#include "aerotally/ui/EquipmentForms.h"
#include "aerotally/ui/FlightAnim.h"
#include "aerotally/ui/FlightPlot.h"
#include "aerotally/ui/GpsTaskForm.h"
#include "aerotally/ui/LLBForm.h"
#include "aerotally/ui/LiveTrackForm.h"
#include "aerotally/ui/MainFrame.h"
#include "aerotally/ui/PortForm.h"
#include "aerotally/ui/ProgForm.h"
#include "aerotally/ui/ScoreForms.h"
#include "aerotally/ui/SmsServerForm.h"
#include "aerotally/ui/UploadForm.h"
#include "aerotally/ui/WptDnlForm.h"

// To add a form, include its header above, because new needs the complete class, and add one line
// whose text and class agree. The compiler checks the class but not the text: if a class is
// renamed and its string is not, the code still compiles and the entry stays registered under the
// old name.
void RegisterForms(CMainFrame& frame)
{
    // The braces build the single argument of RegisterForm from the name and the lambda. The
    // lambda captures nothing, so it depends neither on frame nor on a local of this function and
    // can still be called after RegisterForms has returned. Each lambda returns a pointer to its
    // own class, here CProgForm*, which the entry must be able to take as its result.
    frame.RegisterForm({"CProgForm", [] { return new CProgForm; }});
    frame.RegisterForm({"CDBInitForm", [] { return new CDBInitForm; }});
    frame.RegisterForm({"CDataForm", [] { return new CDataForm; }});
    // The maker and glider forms have no include of their own name above, so their classes must
    // come in through a header that carries more than one form.
    frame.RegisterForm({"CDBMakerForm", [] { return new CDBMakerForm; }});
    frame.RegisterForm({"CDBGliderForm", [] { return new CDBGliderForm; }});
    frame.RegisterForm({"CDBCompForm", [] { return new CDBCompForm; }});
    frame.RegisterForm({"CDBEventForm", [] { return new CDBEventForm; }});
    frame.RegisterForm({"CDBAttributeForm", [] { return new CDBAttributeForm; }});
    frame.RegisterForm({"CDBAttrValueForm", [] { return new CDBAttrValueForm; }});
    frame.RegisterForm({"CDBTotalsForm", [] { return new CDBTotalsForm; }});
    frame.RegisterForm({"CDBTaskForm", [] { return new CDBTaskForm; }});
    frame.RegisterForm({"CDBTaskWpForm", [] { return new CDBTaskWpForm; }});
    frame.RegisterForm({"CDBWayptForm", [] { return new CDBWayptForm; }});
    frame.RegisterForm({"CDBParamForm", [] { return new CDBParamForm; }});
    frame.RegisterForm({"CDBSummingForm", [] { return new CDBSummingForm; }});
    frame.RegisterForm({"CDBScoringForm", [] { return new CDBScoringForm; }});
    frame.RegisterForm({"CFlightAnim", [] { return new CFlightAnim; }});
    frame.RegisterForm({"CFlightPlot", [] { return new CFlightPlot; }});
    frame.RegisterForm({"CDBRemindForm", [] { return new CDBRemindForm; }});
    frame.RegisterForm({"CDBResultForm", [] { return new CDBResultForm; }});
    frame.RegisterForm({"CDBCommentForm", [] { return new CDBCommentForm; }});
    frame.RegisterForm({"CDBInetForm", [] { return new CDBInetForm; }});
    frame.RegisterForm({"CLiveTrackForm", [] { return new CLiveTrackForm; }});
    frame.RegisterForm({"CLLBForm", [] { return new CLLBForm; }});
    frame.RegisterForm({"CSmsServerForm", [] { return new CSmsServerForm; }});
    frame.RegisterForm({"CGpsTaskForm", [] { return new CGpsTaskForm; }});
    frame.RegisterForm({"CUploadForm", [] { return new CUploadForm; }});
    frame.RegisterForm({"CPortForm", [] { return new CPortForm; }});
    frame.RegisterForm({"CWptDnlForm", [] { return new CWptDnlForm; }});
    frame.RegisterForm({"CScoreOver", [] { return new CScoreOver; }});
    frame.RegisterForm({"CScoreTask", [] { return new CScoreTask; }});
    frame.RegisterForm({"CTestTask", [] { return new CTestTask; }});
    frame.RegisterForm({"CTestEvent", [] { return new CTestEvent; }});
    frame.RegisterForm({"CDBPilotList", [] { return new CDBPilotList; }});
    frame.RegisterForm({"CDBPilotForm", [] { return new CDBPilotForm; }});
    frame.RegisterForm({"CDBAdjustForm", [] { return new CDBAdjustForm; }});
    frame.RegisterForm({"CDBIncidentForm", [] { return new CDBIncidentForm; }});
    frame.RegisterForm({"CDBGPSForm", [] { return new CDBGPSForm; }});
    frame.RegisterForm({"CDownloadForm", [] { return new CDownloadForm; }});
}
