#pragma once
// The form of a background process, showing nothing: the servers run as without a window.
#include "aerotally/live/ProcessObserver.h"

namespace fuzz {

class QuietObserver : public ProcessObserver {
public:
    ProcessSettings Settings() const override { return {}; }
    void ShowLog(const std::string&, LogKind) override {}
    void SetState(ProcessState) override {}
    void ShowCountdown(int) override {}
    void InitProgress(int, int) override {}
    void SetProgress(int) override {}
    void StepProgress(int) override {}
    void FillProgress() override {}
    void AddLogRow(const std::vector<std::string>&) override {}
};

}  // namespace fuzz
