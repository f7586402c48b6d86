#include "aerotally/db/AdminRights.h"

#include "platform/Trace.h"

namespace {

// Grants nothing, so that locked data stays as it is.
class NoAdminRights : public AdminRights {
public:
    bool CheckAdmin() override
    {
        Trace("Admin check not available: no admin lock is installed\r\n");
        return false;
    }
};

}  // namespace

AdminRights& AdminRights::Fallback()
{
    static NoAdminRights fallback;
    return fallback;
}
