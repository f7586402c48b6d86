#pragma once
// A reminder on a pilot's result (tblRemind): a short text shown to the pilot at the download
// desk, marked delivered once shown. The result's flag 0x20000 says that it has one.
#include <string>
#include <string_view>

#include "aerotally/db/CDBObject.h"

class CDBResult;
class ExplorerLink;

class CDBRemind : public CDBObject {
public:
    // Characters remComment holds.
    static constexpr size_t kCommentLength = 90;

    explicit CDBRemind(Database* database);

    std::string GetDefaultSQL() const override { return "[tblRemind]"; }
    void DoFieldExchange(FieldExchange& fx) override;
    void InitFields() override;
    int GetPk() const override { return m_remPk; }
    void SetPk(int key) override { m_remPk = NewKey(key); }
    std::string GetPkName() const override { return "remPk"; }
    std::string GetName() override { return m_remComment; }
    std::string GetShortName() override { return m_remComment; }
    // From the result the reminder is added to.
    void CopyFrom(CDBObject& source) override;

    // The result's reminders; only those not yet delivered when asked.
    void OpenForResult(int resultKey, bool undeliveredOnly);

    // Toggles the reminder of the result the set stands on: one that has the flag loses its
    // reminders and the flag; one without gets a reminder with the comment, and the flag. One
    // transaction. Returns the new reminder's key, 0 when they were removed; the caller tells
    // the explorer (ReminderChanged) once its own transaction has committed.
    static int ToggleForResult(CDBResult& result, std::string_view comment);

    // "rem <pid> <text>?": sets, replaces or (without text) deletes the reminder on the pilot's
    // result in the latest task (the highest key); answers the reply text. One transaction.
    static std::string CmdRem(Database& database, ExplorerLink* explorer, std::string_view arguments);

    int m_remPk;
    int m_resPk;
    int m_remType;
    std::string m_remComment;
    bool m_remDelivered;
};
