#pragma once
// The explorer's build cache: per-key arrays of group nodes and per (event or task, pilot)
// values, filled in one pass over each table and read in constant time while the tree is
// built. Keys outside the ranges read at creation, or of events and tasks not yet added, read
// as empty and are not stored.
#include <array>
#include <cstdint>
#include <vector>

#include "aerotally/store/ResultType.h"

namespace explorer {

struct Node;

// The key range of a table: min and max of its keys; an empty table has count 0.
struct KeyRange {
    int minimum = 0;
    int maximum = -1;
    int Count() const { return maximum - minimum + 1; }
    static KeyRange Of(const std::vector<int>& keys);
};

class Lookup {
public:
    enum EventNode { kEventWaypoints, kEventGpses, kEventUpload, kEventTasks, kEventIncidents, kEventNodeCount };
    enum TaskNode { kTaskWaypoints, kTaskLiveFlights, kTaskLivePositions, kTaskCheckIn, kTaskFlights, kTaskNodeCount };

    struct TaskPilot {
        int result = 0;
        ResultType liveType = kNYP;
        ResultType realType = kNYP;
        uint32_t flags = 0;
        int adjust = 0;
        int incident = 0;
        int versions = 0;
    };

    Lookup(KeyRange makers, KeyRange pilots, KeyRange events, KeyRange tasks);

    void SetMakerNode(int manPk, Node* node);
    Node* GetMakerNode(int manPk) const;

    void AddEvent(int evtPk, int gapPk, const std::array<Node*, kEventNodeCount>& nodes);
    bool HasEvent(int evtPk) const;
    int GetEventGapPk(int evtPk) const;
    Node* GetEventNode(int evtPk, EventNode which) const;
    // A registration row with a negative pilot key is not stored.
    void SetPilotGps(int evtPk, int pilPk, int gpsPk);
    int GetPilotGps(int evtPk, int pilPk) const;

    void AddTask(int tasPk, const std::array<Node*, kTaskNodeCount>& nodes);
    Node* GetTaskNode(int tasPk, TaskNode which) const;
    void SetTaskResult(int tasPk, int pilPk, int resPk, ResultType liveType, ResultType realType, uint32_t flags);
    void SetTaskAdjust(int tasPk, int pilPk, int adjPk);
    void SetTaskIncident(int tasPk, int pilPk, int incPk);
    void CountTaskVersion(int tasPk, int pilPk);
    // The pilot's entries in the task (all 0 when none were stored).
    TaskPilot GetTaskPilot(int tasPk, int pilPk) const;

private:
    struct Event {
        bool added = false;
        int gapPk = 0;
        std::array<Node*, kEventNodeCount> nodes{};
        std::vector<int> pilotGps;
    };
    struct Task {
        bool added = false;
        std::array<Node*, kTaskNodeCount> nodes{};
        std::vector<TaskPilot> pilots;
    };

    static int Index(const KeyRange& range, int key);
    const TaskPilot* FindTaskPilot(int tasPk, int pilPk) const;
    TaskPilot* TaskPilotEntry(int tasPk, int pilPk);

    KeyRange m_makers, m_pilots, m_events, m_tasks;
    std::vector<Node*> m_makerNodes;
    std::vector<Event> m_eventEntries;
    std::vector<Task> m_taskEntries;
};

}  // namespace explorer
