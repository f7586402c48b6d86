#pragma once
// The one pending action (close the program, new database, open a named database, close the
// document) that waits for the workers to end, and its execution.
#include <string>
#include <string_view>

class DeferredActions {
public:
    enum Action { kNone = 0, kCloseProgram = 1, kNewDatabase = 2, kOpenDatabase = 3, kCloseDocument = 4 };

    class Performer {
    public:
        virtual ~Performer() = default;
        virtual void CloseProgram() = 0;
        virtual void NewDatabase() = 0;
        virtual void OpenDatabase(const std::string& path) = 0;
        virtual void CloseDocument() = 0;
    };

    // Records the pending action (the document does so before it stops its workers, and
    // clears it with kNone once they have all stopped).
    void SetDeferred(int action, std::string_view text = {});
    int Pending() const { return m_action; }
    const std::string& Text() const { return m_text; }

    // A worker has reported its end: the pending action runs once no worker is left running.
    void OnWorkerFinished(int workersStillRunning, Performer& performer);
    // Performs the pending action; it stays pending until the document clears it.
    void DoDeferred(Performer& performer);

private:
    int m_action = kNone;
    std::string m_text;
};
