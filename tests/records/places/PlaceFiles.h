#pragma once
// What the waypoint and airspace tests share: the folder of their sample files, and an
// instrument of no kind in particular that upload lists are built for.
#include <string>

#include "gps/GPS.h"

inline const std::string kPlaceFiles = std::string(AEROTALLY_TEST_DATA) + "/records/";

struct UploadDriver : GPS {
    UploadDriver() : GPS(false) {}
    std::string GetTypeName() const override { return "Test"; }
};
