#pragma once
// Saving a record whose change derived rows must follow.
#include <functional>

class CDBObjectForm;

// Saves the form's record and runs the rebuild of its derived rows in one transaction, so that
// a failure leaves the record and the rows as they were; the form then shows the stored record
// and the error. False when the save was refused or the transaction failed.
bool SaveAndRebuild(CDBObjectForm& form, const std::function<void()>& rebuild);
