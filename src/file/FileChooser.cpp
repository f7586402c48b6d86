/*
 * Supplies two choosers that show no dialog: one that cancels every request, and one that takes
 * its answers from a queue and records what it was asked.
 */
#include "file/FileChooser.h"

namespace {

class NoChooser : public FileChooser {
public:
    std::optional<std::string> ChooseOpen(std::string_view, std::string_view, std::string_view = {}) override
    {
        return std::nullopt;
    }
    std::optional<std::string> ChooseSave(std::string_view, std::string_view, std::string_view,
                                          std::string_view) override
    {
        return std::nullopt;
    }
};

}  // namespace

FileChooser& FileChooser::Fallback()
{
    // One instance serves the whole process, created at the first call, so the reference stays
    // valid for every caller.
    static NoChooser chooser;
    return chooser;
}

std::optional<std::string> ScriptedFileChooser::ChooseOpen(std::string_view title, std::string_view,
                                                           std::string_view folder)
{
    m_folders.emplace_back(folder);
    return Next(title);
}

std::optional<std::string> ScriptedFileChooser::ChooseSave(std::string_view title, std::string_view,
                                                           std::string_view fileName, std::string_view)
{
    m_proposed.emplace_back(fileName);
    return Next(title);
}

std::optional<std::string> ScriptedFileChooser::Next(std::string_view title)
{
    m_titles.emplace_back(title);
    if (m_answers.empty())
        return std::nullopt;
    // The answer is moved out before its slot is removed. A queued nullopt is a scripted cancel
    // and uses up one turn.
    std::optional<std::string> answer = std::move(m_answers.front());
    m_answers.pop_front();
    return answer;
}
