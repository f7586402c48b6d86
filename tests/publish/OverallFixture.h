#pragma once
// A competition of two finished events (tasks 1 and 2, task 3) whose stored points stand, for
// the standings pages. Summing 1 "Comp" yields event and competition standings of method 1
// "Open" and method 2 "Nations" (teams of two per task); summing 2 "Ladies" yields event
// standings of method 3 "Women". Pilot 5 scores nothing; pilot 4 has no points row in task 2. Nations: 40 = pilots 1,
// 2; 894 = pilots 3, 4 and the markup pilot; 56 = pilot 5.
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "ExpectedPages.h"
#include "aerotally/records/pilots/CDBPilot.h"
#include "aerotally/scoring/CDBScoring.h"
#include "aerotally/scoring/CDBSumming.h"
#include "aerotally/store/CompetitionFolder.h"
#include "scoring/ScoringFixture.h"

class OverallFixture : public ScoringFixture {
protected:
    static constexpr int kMarkupPilot = 6;
    static constexpr const char* kEscapedName = "&lt;i&gt;Ann &amp; &quot;Co&quot;&lt;/i&gt;";

    OverallFixture()
    {
        Exec("update tblCompetition set comFormula=1, comName='Open & Cup, Alps', comSeason=2025;"
             "update tblParams set gapNomDist=40000, gapNomGoal=30, gapNomTime=100, gapNomLnch=96, gapUsage=15 "
             "where gapPk=1");
        AddEvent(1);
        AddEvent(2);
        AddTask(1, 1);
        AddTask(2, 1);
        AddTask(3, 2);
        Exec("update tblTask set tasDate=%f + tasPk - 1", kDay);
        Exec("update tblEvent set evtFinished=1");
        AddPilot(1, "Gina", true);
        AddPilot(2, "Esther", true);
        AddPilot(3, "Louis", false, 894);
        AddPilot(4, "Ada", true, 894);
        AddPilot(5, "Dan", false, 56);
        AddPilot(kMarkupPilot, "<i>Ann", false, 894);
        Exec("update tblPilot set pilLastName='& \"Co\"</i>' where pilPk=%d", kMarkupPilot);
        Exec("update tblSumming set sumName='Comp', sumTarget=3, sumTaskDrop='', sumIncludeLV=1 where sumPk=1");
        AddSumming(2, 1);
        Exec("update tblSumming set sumName='Ladies', sumFormula=1, sumIncludeLV=1 where sumPk=2");
        AddMethod(2, 1, "Nations", "scrTeam=2, scrPerTsk=1, scrMaxTm=2");
        AddMethod(3, 2, "Women", "scrFilter=1, scrSex=2");
    }

    // Every pilot registered for both events, with these points. Tweaks to summings and
    // methods come before.
    void Register()
    {
        RegisterAll();
        CDBPilotMap(db).RebuildAll();
        const int scores[6][3] = {{500, 300, 100}, {400, 200, 900}, {300, 300, 400},
                                  {100, 0, 500},   {0, 0, 0},       {400, 300, 300}};
        for (int pilot = 1; pilot <= 6; ++pilot)
            for (int task = 1; task <= 3; ++task) {
                SetResult(pilot, task, kLO, 20000);
                SetScore(pilot, task, scores[pilot - 1][task - 1] * 1000);
            }
        const std::string pilot4Task2 = "select resPk from tblResult where pilPk=4 and tasPk=2";
        Exec("delete from tblPointsUse where ptsPk in (select ptsPk from tblPoints where resPk in (%s))", pilot4Task2);
        Exec("delete from tblPoints where resPk in (%s)", pilot4Task2);
    }

    void Crib(int method, int places) { Exec("update tblScoring set scrCrib=%d where scrPk=%d", places, method); }

    // The links of the results list whose file does not stand in the html folder.
    static std::vector<std::string> DeadLinks(const CompetitionFolder& folder)
    {
        const std::filesystem::path list = folder.GetHtmlPath(0, 0, 0, {}, "results.htm");
        const std::filesystem::path html = list.parent_path();
        const std::string links = ReadFile(list);
        const std::regex link("href=([^ >?]+)");
        std::vector<std::string> dead;
        for (auto it = std::sregex_iterator(links.begin(), links.end(), link); it != std::sregex_iterator(); ++it)
            if (!std::filesystem::is_regular_file(html / (*it)[1].str()))
                dead.push_back((*it)[1].str());
        return dead;
    }
};
