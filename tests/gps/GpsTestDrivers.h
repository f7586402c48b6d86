#pragma once
// Small drivers for tests: the base behaviour with a name, and hooks that fail on demand.
#include <functional>

#include "gps/FlyGali.h"
#include "gps/GPS.h"

template <typename Base> class ScriptedDriver : public Base {
public:
    ScriptedDriver() : Base(false) {}
    std::string GetTypeName() const override { return "Test Unit"; }
    void DownloadTrack(int speed, ProgressBar* progress) override
    {
        if (onDownload)
            onDownload();
        Base::DownloadTrack(speed, progress);
    }
    int GetAirspaceCount() const override { return airspaces; }
    void UploadAirspace(ProgressBar*, const std::string&) override { ++airspaceUploads; }

    std::function<void()> onDownload;
    int airspaces = 0;
    int airspaceUploads = 0;
};

using TestDriver = ScriptedDriver<GPS>;
using TestGali = ScriptedDriver<FlyGali>;
