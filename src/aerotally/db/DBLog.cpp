/*
 * Supplies the fallback log, one shared object that discards its lines.
 */
#include "aerotally/db/DBLog.h"

namespace {

class NoLog : public DBLog {
public:
    void Write(std::string_view) override {}
};

}  // namespace

DBLog& DBLog::Fallback()
{
    static NoLog fallback;
    return fallback;
}
