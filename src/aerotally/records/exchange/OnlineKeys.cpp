/*
 * Asks the operator, clears the online keys of the local table if all are to be re-assigned, then
 * walks the local rows whose key is 0 and stores the key that Match finds for each. Clearing has
 * to come before the set is opened on "key = 0", or a full re-assignment would miss the rows that
 * still hold a key.
 */
#include "aerotally/records/exchange/OnlineKeys.h"

#include "aerotally/db/CDBObject.h"
#include "platform/Prompt.h"

bool ReassignOnlineKeys(CDBObject& local, CDBObject& online, bool reassignAll, OnlineKeyTexts texts,
                        const std::function<std::string()>& nameOf, const std::function<void()>& prepare)
{
    const std::string question = reassignAll ? text::Format("Delete and re-assign all %s keys?", texts.singular)
                                             : text::Format("Search for currently unassigned %s keys?", texts.singular);
    // Re-assigning all drops every key that is not matched again.
    if (!(reassignAll ? AskYesDefaultNo(question, PromptIcon::Warning) : AskYesNo(question, PromptIcon::Warning)))
        return false;
    const std::string table = local.GetTableName();
    const std::string ek = local.GetEkName();
    if (reassignAll)
        local.ExecSQL("update %s set %s = 0", table, ek);
    if (prepare)
        prepare();
    // The key goes in by statement: the set class knows its online-key column by name only.
    const std::string store = text::Format("update %s set %s=? where %s=?", table, ek, local.GetPkName());
    local.SetFilter(ek + "=0");
    std::string unmatched;
    for (local.Open(); !local.IsEOF(); local.MoveNext()) {
        // A result of 0 means no match: the row keeps its 0, so a later search for unassigned keys
        // visits it again. nameOf takes no argument and is called before the set moves on.
        const int key = local.Match(online);
        if (key == 0)
            unmatched += text::Format("\r\n- %s", nameOf());
        else
            local.ExecBound(store, {key, local.GetPk()});
    }
    local.Close();
    if (!unmatched.empty())
        ShowMessage(text::Format("The following %s could not be matched:\r\n%s", texts.plural, unmatched),
                    PromptIcon::Warning);
    return true;
}
