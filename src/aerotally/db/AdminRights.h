#pragma once
// The admin lock as the records meet it: a change to locked data first asks for admin rights.
// The application installs its lock; without one no right is granted, and the program log says so.
#include "platform/Service.h"

class AdminRights {
public:
    virtual ~AdminRights() = default;
    // True in admin mode, or when the admin password was given now (or none is set).
    virtual bool CheckAdmin() = 0;

    static AdminRights& Fallback();
};

using AdminRightsService = Service<AdminRights>;
