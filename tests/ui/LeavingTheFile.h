#pragma once
// What the user does to leave the open competition while a job runs: close it, open another
// (other.aer in the folder), create a new one (next.aer there) or quit the program.
#include <filesystem>

#include "aerotally/doc/CAerotallyDoc.h"
#include "aerotally/ui/window/MainFrame.h"

enum class Leave { Close, OpenAnother, CreateNew, Quit };

// True when the window did it at once.
inline bool LeaveTheFile(CMainFrame& frame, const std::filesystem::path& folder, Leave leave)
{
    switch (leave) {
    case Leave::Close: return frame.CloseDocumentNow();
    case Leave::OpenAnother: return frame.OpenNamedDatabase((folder / "other.aer").string());
    case Leave::CreateNew: return frame.NewNamedDatabase((folder / "next").string());
    case Leave::Quit: return frame.close();
    }
    return false;
}

// Whether the file was left as asked, at once or once the workers it waited for had ended.
inline bool LeftTheFile(const CAerotallyDoc& doc, const CMainFrame& frame, const std::filesystem::path& folder,
                        Leave leave)
{
    switch (leave) {
    case Leave::Close: return !doc.IsOpen();
    case Leave::OpenAnother: return doc.GetPathName() == (folder / "other.aer").string();
    case Leave::CreateNew: return doc.GetPathName() == (folder / "next.aer").string();
    case Leave::Quit: return !frame.isVisible();
    }
    return false;
}
