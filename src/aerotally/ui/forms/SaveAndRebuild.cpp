/*
 * Ties a form's save and a dependent rebuild into one transaction, reloading the form from the
 * database if a DBException is thrown.
 */
#include "aerotally/ui/forms/SaveAndRebuild.h"

#include "aerotally/db/CDBObject.h"
#include "aerotally/db/Database.h"
#include "aerotally/ui/forms/DBObjectForm.h"
#include "platform/Trace.h"

bool SaveAndRebuild(CDBObjectForm& form, const std::function<void()>& rebuild)
{
    CDBObject* record = form.GetRecordset();
    Database* database = CDBObjectForm::GetDatabase();
    if (record == nullptr || database == nullptr)
        return false;
    // Taken before the save, so that the record can be shown again by its key after a failure.
    const int key = record->GetPk();
    try {
        Transaction transaction(*database);
        // Leaves the transaction uncommitted; neither the rebuild nor the reload runs.
        if (!form.SaveRecord())
            return false;
        rebuild();
        transaction.Commit();
        return true;
    } catch (const DBException& e) {
        Trace("SaveAndRebuild: %s\r\n", e.what());
    }
    // The transaction is rolled back: show the record as stored.
    form.ShowRecord(key, 0);
    form.LoadControls();
    form.ShowError(CDBObjectForm::kUnexpectedData);
    return false;
}
