#pragma once
// A change of the database that the scorer approves before it is kept, with no question asked
// while its transaction is open: other writers (live tracking, the SMS server, downloads) would
// wait on the scorer, and fail once their busy time-out passed.
#include <functional>
#include <string>

class Database;

// Runs pass in a transaction of its own. pass makes the change (or as much of it as it can
// without the scorer's word) and answers the question it raises, empty for none; it is given
// the question already approved, empty at first. A pass that raises no question or the approved
// one is committed. Otherwise it is rolled back, approve is asked the question with no
// transaction open, and on approval the change runs afresh: it asks again should the question
// have changed meanwhile. False when the scorer refused (nothing changed).
bool RunApprovedChange(Database& database, const std::function<std::string(const std::string& approved)>& pass,
                       const std::function<bool(const std::string& question)>& approve);
