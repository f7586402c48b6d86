/*
 * Passes the main window's requests on to two objects that live elsewhere. Asking for a file, the
 * recent files and the about text go to the application; work on the open competition and its
 * workers goes to the document. Results come back unchanged, so a false is the answer of the
 * object asked. Only the explorer's source is made here, and the caller owns it.
 */
#include "aerotally/ui/window/DocumentApplication.h"

#include "aerotally/doc/CAerotallyApp.h"
#include "aerotally/doc/CAerotallyDoc.h"
#include "aerotally/ui/explorer/DatabaseExplorerSource.h"

bool DocumentApplication::IsDocumentOpen()
{
    return m_doc.IsOpen();
}

// The upload worker does not hold an FTP connection yet.
bool DocumentApplication::HasFtpConnection()
{
    return false;
}

bool DocumentApplication::StopThreads()
{
    return m_doc.StopThreads();
}

void DocumentApplication::OnWorkerFinished()
{
    m_doc.OnWorkerFinished();
}

void DocumentApplication::QuitWithdrawn()
{
    m_doc.QuitWithdrawn();
}

bool DocumentApplication::FileNew()
{
    return m_app.OnFileNew();
}

bool DocumentApplication::FileOpen()
{
    return m_app.OnFileOpen();
}

bool DocumentApplication::CreateDatabase(const std::string& path)
{
    return m_doc.CreateCompetition(path);
}

bool DocumentApplication::OpenDatabase(const std::string& path)
{
    return m_doc.OnOpenDocument(path);
}

bool DocumentApplication::CloseDocument()
{
    return m_doc.OnCloseDocument();
}

std::vector<std::string> DocumentApplication::RecentFiles()
{
    return m_app.RecentFiles().Files();
}

std::string DocumentApplication::AboutText()
{
    return m_app.GetAboutText();
}

std::unique_ptr<explorer::Source> DocumentApplication::ExplorerSource()
{
    // This check must come first, because the database pointer is dereferenced below. With no
    // competition open the caller gets null and has to test for it.
    if (!m_doc.IsOpen())
        return nullptr;
    return std::make_unique<DatabaseExplorerSource>(*m_doc.GetDatabase(), m_doc.IsGoldOpen());
}

Database* DocumentApplication::GetDatabase()
{
    return m_doc.GetDatabase();
}

void DocumentApplication::SetExplorer(ExplorerLink* explorer)
{
    m_doc.SetExplorer(explorer);
}
