#include "aerotally/ui/RegisterForms.h"

#include "aerotally/ui/DBInitForm.h"
#include "aerotally/ui/DBTotalsForm.h"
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
    frame.RegisterForm({"CDBTotalsForm", [] { return new CDBTotalsForm; }});
}
