#pragma once
// The index of the published results: "index.htm", a frameset whose narrow left frame shows
// "results.htm", the links to the task pages, task archives and track maps, event overall and
// season overall pages, and whose right frame shows the page picked. Only files that stand in
// the html folder are linked: a page never written, or one that could not be, has no dead link.
// Every page link carries the time stamp of the index as "?ts=", so that browsers fetch the new
// pages rather than cached ones.
#include <string>
#include <vector>

#include "aerotally/publish/ResultPage.h"
#include "aerotally/publish/TrackKmz.h"

class CompetitionFolder;

class ResultsIndexWriter : public ResultPageWriter {
public:
    // Each task's track map is linked by the name the KMZ output gives it with these options.
    ResultsIndexWriter(Database& database, const CompetitionFolder& folder, const KmzOptions& trackMap, Warn warn)
        : ResultPageWriter(database, std::move(warn)), m_folder(folder), m_trackMap(trackMap)
    {
    }

    // The local time of seconds since 1970 as "%y%m%d%H%M%S".
    static std::string Stamp(double unixTime);

    // Both paths when both files were written, else none and the path that failed.
    struct Result {
        std::vector<std::string> produced;
        std::string failed;
    };
    Result Write(const std::string& stamp);

private:
    // Whether a file of that name stands in the html folder.
    bool Exists(const std::string& name) const;
    // The link to the page of the stem, when it exists.
    void WritePageLink(Stream& stream, const std::string& stem, const std::string& stamp,
                       const std::string& name) const;
    bool WriteFrameset(const std::string& path, const std::string& stamp);
    void WriteLinks(Stream& stream, const std::string& stamp);
    void WriteEvent(Stream& stream, int eventKey, int attributeValue, const std::string& stamp);
    void WriteSeason(Stream& stream, const std::string& stamp);

    const CompetitionFolder& m_folder;
    const KmzOptions m_trackMap;
};
