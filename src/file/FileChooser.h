#pragma once
// The file dialogs behind Stream::OpenInputFileDlg / OpenOutputFileDlg. The window installs
// one that shows the system's dialogs; without it every dialog is cancelled; tests script one.
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Service.h"

class FileChooser {
public:
    virtual ~FileChooser() = default;
    // The chosen path of an existing file, or nothing when cancelled; the dialog opens in the
    // folder when one is given.
    virtual std::optional<std::string> ChooseOpen(std::string_view title, std::string_view filter,
                                                  std::string_view folder = {}) = 0;
    // The chosen path to write (the user confirmed overwriting), or nothing when cancelled.
    virtual std::optional<std::string> ChooseSave(std::string_view title, std::string_view filter,
                                                  std::string_view fileName, std::string_view defaultExtension) = 0;

    static FileChooser& Fallback();
};

using FileChooserService = Service<FileChooser>;

// Answers from a script (nothing left: cancel) and records the titles asked, the folders the open
// dialogs opened in and the file names the save dialogs proposed.
class ScriptedFileChooser : public FileChooser {
public:
    void Answer(std::optional<std::string> path) { m_answers.push_back(std::move(path)); }
    const std::vector<std::string>& Titles() const { return m_titles; }
    const std::vector<std::string>& Proposed() const { return m_proposed; }
    const std::vector<std::string>& Folders() const { return m_folders; }

    std::optional<std::string> ChooseOpen(std::string_view title, std::string_view filter,
                                          std::string_view folder = {}) override;
    std::optional<std::string> ChooseSave(std::string_view title, std::string_view filter, std::string_view fileName,
                                          std::string_view defaultExtension) override;

private:
    std::optional<std::string> Next(std::string_view title);

    std::deque<std::optional<std::string>> m_answers;
    std::vector<std::string> m_titles;
    std::vector<std::string> m_proposed;
    std::vector<std::string> m_folders;
};
