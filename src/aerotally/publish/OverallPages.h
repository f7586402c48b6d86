#pragma once
// The standings pages of one summing of an event or of the competition under one scoring
// method, written just after the method's overall was summed: the counting tasks (or, for a
// ranking summing, the events) beside the competition heading, then the ranked pilots with
// their score in each column, or for a team method the teams with their members. The writers
// append the method's top places, as rows of the crib sheet, to the method's crib entry.
#include <string>
#include <vector>

#include "aerotally/publish/ResultPage.h"

class CDBSumming;
class CDQScoring;

// The overall a page shows.
struct OverallPageSubject {
    int eventKey = 0;  // 0: the competition
    // The number of columns the summing counted (tasks, or events for a ranking summing).
    int columns = 0;

    bool IsCompetition() const { return eventKey == 0; }
};

class OverallPageWriter : public ResultPageWriter {
public:
    using ResultPageWriter::ResultPageWriter;

    // Each is true when the page was written whole; false when the file could not be created
    // or a write failed. The summing's grids are filled for the page and freed after it.
    bool WriteOverallPage(std::string& crib, const std::string& path, const std::string& heading, CDBSumming& summing,
                          CDQScoring& method, const OverallPageSubject& overall);
    bool WriteTeamOverallPage(std::string& crib, const std::string& path, const std::string& heading,
                              CDBSumming& summing, CDQScoring& method, const OverallPageSubject& overall);

private:
    // Fills the summing's grids, writes the page (its head, the body's table, the table's
    // end), then frees the grids.
    bool WriteStandings(const std::string& path, const std::string& heading, CDBSumming& summing, CDQScoring& method,
                        const OverallPageSubject& overall,
                        const std::function<void(Stream&, const std::vector<int>&)>& table);
    void WriteOverallHead(Stream& stream, const std::string& heading, CDBSumming& summing, const CDQScoring& method,
                          const OverallPageSubject& overall, const std::vector<int>& columns);
    void WritePilotTable(std::string& crib, Stream& stream, const CDBSumming& summing, CDQScoring& method,
                         const OverallPageSubject& overall, const std::vector<int>& columns);
    void WriteEventTeamTable(std::string& crib, Stream& stream, const CDBSumming& summing, CDQScoring& method,
                             const OverallPageSubject& overall, const std::vector<int>& columns);
    void WriteCompetitionTeamTable(Stream& stream, const CDBSumming& summing, CDQScoring& method,
                                   const std::vector<int>& columns);
};
