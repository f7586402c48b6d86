#pragma once
// The season's super-final workbooks (spreadsheet XML): the selection lists ("overall" and
// "women") drawn from the standings of the super final and of the season's events, and the
// nations table, which ranks nations by their pilots in the series list and at the latest World
// Championship. The super final is a competition file of its own, named by the competition
// record and only read.
#include <memory>
#include <string>
#include <string_view>

#include "aerotally/records/tasks/ResultsGate.h"

class CompetitionFolder;
class Database;
class SqliteDatabase;

enum class SuperFinalMode { Selection, NationTable };

// One run in two steps, so that the caller can show that it is busy between them. Problems are
// shown through the prompt. The lists are drawn from the standings of every event: the whole
// competition's results must have passed the gate.
class SuperFinalRun {
public:
    SuperFinalRun(Database& competition, const PassedCompetition& wholeCompetition, const CompetitionFolder& folder,
                  SuperFinalMode mode);
    ~SuperFinalRun();
    SuperFinalRun(const SuperFinalRun&) = delete;
    SuperFinalRun& operator=(const SuperFinalRun&) = delete;

    // Opens the super final and asks for the output file (and, for the nations table, the World
    // Championship list); false when the run stops here.
    bool Prepare();
    // Builds the workbook and saves it; false when nothing was written.
    bool Write();

private:
    Database& m_competition;
    const CompetitionFolder& m_folder;
    const SuperFinalMode m_mode;
    std::unique_ptr<SqliteDatabase> m_superFinal;
    std::string m_output;
    std::string m_championship;
};

// Both steps at once.
bool RunSuperFinal(Database& competition, const PassedCompetition& wholeCompetition, const CompetitionFolder& folder,
                   SuperFinalMode mode);

namespace superfinal {

inline constexpr std::string_view kSaveTitle = "Super Final Selection";
inline constexpr std::string_view kChampionshipTitle = "Latest World Championship";

}  // namespace superfinal
