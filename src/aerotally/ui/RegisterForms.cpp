#include "aerotally/ui/RegisterForms.h"

#include "aerotally/ui/AttributeForms.h"
#include "aerotally/ui/DBCompForm.h"
#include "aerotally/ui/DBEventForm.h"
#include "aerotally/ui/DBInitForm.h"
#include "aerotally/ui/DBTotalsForm.h"
#include "aerotally/ui/DBTaskForm.h"
#include "aerotally/ui/DBTaskWpForm.h"
#include "aerotally/ui/DBWayptForm.h"
#include "aerotally/ui/DataForm.h"
#include "aerotally/ui/EquipmentForms.h"
#include "aerotally/ui/MainFrame.h"
#include "aerotally/ui/ProgForm.h"
#include "aerotally/ui/ScoreForms.h"

void RegisterForms(CMainFrame& frame)
{
    frame.RegisterForm({"CProgForm", [] { return new CProgForm; }});
    frame.RegisterForm({"CDBInitForm", [] { return new CDBInitForm; }});
    frame.RegisterForm({"CDataForm", [] { return new CDataForm; }});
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
    frame.RegisterForm({"CScoreOver", [] { return new CScoreOver; }});
    frame.RegisterForm({"CScoreTask", [] { return new CScoreTask; }});
    frame.RegisterForm({"CTestTask", [] { return new CTestTask; }});
    frame.RegisterForm({"CTestEvent", [] { return new CTestEvent; }});
}
