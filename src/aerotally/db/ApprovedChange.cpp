/*
 * Repeats a change in fresh transactions until its question is empty or the one just approved.
 */
#include "aerotally/db/ApprovedChange.h"

#include "aerotally/db/Database.h"

bool RunApprovedChange(Database& database, const std::function<std::string(const std::string& approved)>& pass,
                       const std::function<bool(const std::string& question)>& approve)
{
    std::string approved;
    for (;;) {
        std::string question;
        {
            Transaction transaction(database);
            question = pass(approved);
            if (question.empty() || question == approved) {
                transaction.Commit();
                return true;
            }
        }
        // The scope above has closed, rolling back the uncommitted pass before the scorer is
        // asked.
        if (!approve(question))
            return false;
        approved = std::move(question);
    }
}
