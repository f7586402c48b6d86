/*
 * Fills the main window's table of forms, pairing each form's class name as text with a
 * captureless lambda that makes a new one. Registering builds no form: a constructor runs only
 * when its lambda is called, and each call yields a separate object through a plain pointer that
 * nothing here keeps or deletes. The program's start calls this once the frame exists and then has
 * the frame rebuild its tree, so that the node already selected is shown again with its form. A
 * form class that is not entered here is not made known to the frame by this code.
 */
#include "aerotally/ui/window/RegisterForms.h"

#include "aerotally/ui/flight/DataForm.h"
#include "aerotally/ui/flight/FlightAnim.h"
#include "aerotally/ui/flight/FlightPlot.h"
#include "aerotally/ui/forms/records/AttributeForms.h"
#include "aerotally/ui/forms/records/DBAdjustForm.h"
#include "aerotally/ui/forms/records/DBCommentForm.h"
#include "aerotally/ui/forms/records/DBCompForm.h"
#include "aerotally/ui/forms/records/DBEventForm.h"
#include "aerotally/ui/forms/records/DBGPSForm.h"
#include "aerotally/ui/forms/records/DBIncidentForm.h"
#include "aerotally/ui/forms/records/DBInetForm.h"
#include "aerotally/ui/forms/records/DBInitForm.h"
#include "aerotally/ui/forms/records/DBParamForm.h"
#include "aerotally/ui/forms/records/DBPilotForm.h"
#include "aerotally/ui/forms/records/DBPilotList.h"
#include "aerotally/ui/forms/records/DBRemindForm.h"
#include "aerotally/ui/forms/records/DBScoringForm.h"
#include "aerotally/ui/forms/records/DBSummingForm.h"
#include "aerotally/ui/forms/records/DBTaskForm.h"
#include "aerotally/ui/forms/records/DBTaskWpForm.h"
#include "aerotally/ui/forms/records/DBTotalsForm.h"
#include "aerotally/ui/forms/records/DBWayptForm.h"
#include "aerotally/ui/forms/records/EquipmentForms.h"
#include "aerotally/ui/forms/records/ScoreForms.h"
#include "aerotally/ui/instruments/DownloadForm.h"
#include "aerotally/ui/instruments/GpsTaskForm.h"
#include "aerotally/ui/instruments/PortForm.h"
#include "aerotally/ui/instruments/UploadForm.h"
#include "aerotally/ui/instruments/WptDnlForm.h"
#include "aerotally/ui/live/DBResultForm.h"
#include "aerotally/ui/live/LLBForm.h"
#include "aerotally/ui/live/LiveTrackForm.h"
#include "aerotally/ui/live/SmsServerForm.h"
#include "aerotally/ui/window/MainFrame.h"
#include "aerotally/ui/window/ProgForm.h"

// Needs a constructed frame and must run before the RebuildTree call in main, because the tree
// selects its first node while the table is still empty. Without that order the first node would
// be left without its form.
void RegisterForms(CMainFrame& frame)
{
    // The name is plain text that the compiler does not check against the class in the lambda, so
    // a misspelt name still builds. When a form class is renamed, change both halves of its entry.
    // The lambdas capture nothing, so they stay valid after this function returns.
    frame.RegisterForm({"CProgForm", [] { return new CProgForm; }});
    frame.RegisterForm({"CDBInitForm", [] { return new CDBInitForm; }});
    frame.RegisterForm({"CDataForm", [] { return new CDataForm; }});
    // This class and the next have no header of their own name in the list above; they come in
    // through a header with another name, so search for the class rather than the file.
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
    // The four score and test forms from here on are likewise declared under a header that does
    // not carry their names.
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
