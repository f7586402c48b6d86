#include "aerotally/ui/RegisterForms.h"

#include "aerotally/ui/DBInitForm.h"
#include "aerotally/ui/DBTaskForm.h"
#include "aerotally/ui/DBTaskWpForm.h"
#include "aerotally/ui/DBWayptForm.h"
#include "aerotally/ui/DataForm.h"
#include "aerotally/ui/EquipmentForms.h"
#include "aerotally/ui/MainFrame.h"
#include "aerotally/ui/ProgForm.h"

void RegisterForms(CMainFrame& frame)
{
    frame.RegisterForm({"CProgForm", [] { return new CProgForm; }});
    frame.RegisterForm({"CDBInitForm", [] { return new CDBInitForm; }});
    frame.RegisterForm({"CDataForm", [] { return new CDataForm; }});
    frame.RegisterForm({"CDBMakerForm", [] { return new CDBMakerForm; }});
    frame.RegisterForm({"CDBGliderForm", [] { return new CDBGliderForm; }});
    frame.RegisterForm({"CDBTaskForm", [] { return new CDBTaskForm; }});
    frame.RegisterForm({"CDBTaskWpForm", [] { return new CDBTaskWpForm; }});
    frame.RegisterForm({"CDBWayptForm", [] { return new CDBWayptForm; }});
}
