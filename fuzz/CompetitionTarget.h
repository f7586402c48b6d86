#pragma once
// A new competition file for each run, made from the template once per process and opened by a
// document as the program opens one: readers that write into a competition start from the same
// file every run.
#include <filesystem>

#include "FuzzSupport.h"
#include "aerotally/db/Database.h"
#include "aerotally/db/TemplateDatabase.h"
#include "aerotally/doc/CAerotallyApp.h"
#include "aerotally/doc/CAerotallyDoc.h"
#include "file/FileLimits.h"
#include "platform/MainWindowLink.h"

namespace fuzz {

inline const std::string& TemplateBytes()
{
    static const std::string bytes = [] {
        const std::string path = (ScratchFolder() / "template.aer").string();
        CreateCompetitionFile(path);
        Stream stream;
        std::string text = stream.ReadWholeFile(path, file_limits::kMegabyte * 64, "template");
        std::filesystem::remove(path);
        return text;
    }();
    return bytes;
}

// The file's bytes as comp.aer in the scratch folder, without the journals and the competition
// folder of an earlier run; answers its path.
inline std::string WriteCompetitionFile(std::string_view bytes)
{
    const std::string path = WriteScratch("comp.aer", bytes);
    for (const char* suffix : {"-wal", "-shm", "-journal"})
        std::filesystem::remove(path + suffix);
    std::error_code ignored;
    std::filesystem::remove_all(ScratchFolder() / "comp", ignored);
    return path;
}

class OpenCompetition {
public:
    // The template, with the SQL run on it.
    explicit OpenCompetition(const std::string& sql = {})
    {
        InstallServices();
        FUZZ_CHECK(m_doc.OnOpenDocument(WriteCompetitionFile(TemplateBytes())));
        if (!sql.empty())
            Db().ExecuteScript(sql);
    }

    CAerotallyDoc& Doc() { return m_doc; }
    Database& Db() { return *m_doc.GetDatabase(); }

private:
    QueueLink m_link;
    ServiceScope<MainWindowLink> m_linkScope{m_link};
    CAerotallyApp m_app;
    CAerotallyDoc m_doc{m_app};
};

}  // namespace fuzz
