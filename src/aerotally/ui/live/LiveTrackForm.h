#pragma once
// The form of the explorer's "Live Tracking" nodes: runs the live-tracking server over the
// node's task, or over one pilot of it, and shows its report rows and the read-outs of its last
// cycle. The server outlives the form: leaving the node keeps it running, and showing the node
// again reattaches it.
#include "aerotally/ui/live/ProcessForm.h"

class QCheckBox;

class CLiveTrackForm : public CServerForm {
    Q_OBJECT
public:
    explicit CLiveTrackForm(QWidget* parent = nullptr);

    std::string_view ClassName() const override { return "CLiveTrackForm"; }
    void OnInitialUpdate() override;
    // The node's task, and its pilot (0 for the whole task).
    void ShowRecord(int key, int extra) override;
    void LoadControls() override;
    // Refuses a task whose results share a tracker serial; otherwise starts, pauses or continues
    // the document's server.
    void OnStart() override;
    void OnFinish() override;
    void ShowLastUpdate(const COleDateTime& latestFix, int validated) override;

private:
    // Runs the start that the explorer asked for, unless the server already runs.
    void RunRequestedStart();

    QCheckBox* m_reset;
    CCtrlEdit* m_lastTime;
    CCtrlEdit* m_pilotsFlying;
    int m_taskKey = 0;
    int m_pilotKey = 0;
};
