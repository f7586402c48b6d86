#pragma once
// File renames and deletions that belong to one change of records: every step is checked, no
// step replaces an existing file, and until Commit every step can be undone, so that a change
// whose later step fails leaves the files as they were. A deleted file is only moved aside
// until Commit.
#include <string>
#include <utility>
#include <vector>

class FileSteps {
public:
    FileSteps() = default;
    // Undoes what was not committed.
    ~FileSteps();
    FileSteps(const FileSteps&) = delete;
    FileSteps& operator=(const FileSteps&) = delete;

    // Renames from to to, which must be free. A missing source is no step (true). False with
    // the reason in Error() when the file could not be moved.
    bool Move(const std::string& from, const std::string& to);
    // Deletes the file at Commit; a missing file is no step (true).
    bool Delete(const std::string& path);
    // Puts every file back, in reverse order.
    void Undo();
    // Keeps the steps and deletes the files set aside.
    void Commit();

    // "Cannot move '<from>' to '<to>': <reason>"
    const std::string& Error() const { return m_error; }

private:
    std::vector<std::pair<std::string, std::string>> m_moves;  // done, in order
    std::vector<std::string> m_setAside;                       // deleted at Commit
    std::string m_error;
};
