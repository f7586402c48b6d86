/*
 * Implements the window's link over one application object and one document, both handed in at
 * construction. It keeps no state of its own, so each call reflects what those two hold at that
 * moment.
 */
#pragma once
// The main window's link to the application object and its document.
#include "aerotally/ui/window/ApplicationLink.h"

class CAerotallyApp;
class CAerotallyDoc;

class DocumentApplication : public ApplicationLink {
public:
    DocumentApplication(CAerotallyApp& app, CAerotallyDoc& doc) : m_app(app), m_doc(doc) {}

    bool IsDocumentOpen() override;
    bool HasFtpConnection() override;
    bool StopThreads() override;
    void OnWorkerFinished() override;
    void QuitWithdrawn() override;
    bool FileNew() override;
    bool FileOpen() override;
    bool CreateDatabase(const std::string& path) override;
    bool OpenDatabase(const std::string& path) override;
    bool CloseDocument() override;
    std::vector<std::string> RecentFiles() override;
    std::string AboutText() override;
    std::unique_ptr<explorer::Source> ExplorerSource() override;
    Database* GetDatabase() override;
    void SetExplorer(ExplorerLink* explorer) override;

private:
    // Both are held by reference and not owned: they must outlive this object and cannot be
    // exchanged later.
    CAerotallyApp& m_app;
    CAerotallyDoc& m_doc;
};
