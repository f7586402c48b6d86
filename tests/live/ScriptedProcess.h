#pragma once
// Processes whose cycles run the test's script: a plain process and a server.
#include <atomic>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>

#include "aerotally/live/CServer.h"
#include "aerotally/live/ProcessFactories.h"

// Runs the test's script in each cycle, counting them.
template <typename Base> class ScriptedProcess : public Base {
public:
    using Script = std::function<void(ScriptedProcess&)>;

    ScriptedProcess(CAerotallyDoc& doc, WorkerKind kind, std::shared_ptr<ProcessObserver> observer, Script script)
        : Base(doc, kind, std::move(observer)), m_script(std::move(script))
    {
    }

    std::string_view Title() const override { return ProcessFactories::Title(this->Kind()); }
    using Base::EndRun;
    using Base::SetAbort;

    std::atomic<int> cycles = 0;

protected:
    bool Cycle() override
    {
        ++cycles;
        if (m_script)
            m_script(*this);
        return true;
    }

private:
    Script m_script;
};

class ScriptedServer : public ScriptedProcess<CServer> {
public:
    using ScriptedProcess::ScriptedProcess;
    std::string_view Name() const override { return "CTestServer"; }
};
using TestProcess = ScriptedProcess<CProcess>;
