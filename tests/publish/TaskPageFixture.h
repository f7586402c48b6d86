#pragma once
// A competition with one scored task whose pilots cover every kind of result row: in goal with
// a start, at the end of the speed section but not in goal, landed out without a start, landed
// to assist, did not fly, absent, and a pilot whose name is markup. Five turnpoints: take-off,
// start, a cone, ES and goal. Method 2 ranks nations (origin teams), method 3 women's teams.
#include <string>

#include "ExpectedPages.h"
#include "aerotally/scoring/CDBScoring.h"
#include "aerotally/store/CompetitionFolder.h"
#include "scoring/ScoringFixture.h"

class TaskPageFixture : public ScoringFixture {
protected:
    static constexpr int kTask = 1;
    static constexpr int kEvent = 1;
    static constexpr int kMarkupPilot = 7;
    static constexpr const char* kMarkupName = "<b>\"O'Neil\" & Co</b>";

    TaskPageFixture()
    {
        Exec("update tblCompetition set comFormula=1, comName='Open & Cup', comSponsor='Acme <Wings>'");
        SetUsage(PointsUsage::kDistance | PointsUsage::kTime);
        Exec("update tblParams set gapNomDist=40000, gapNomGoal=30, gapNomTime=100, gapNomLnch=96 where gapPk=1");
        AddEvent(kEvent);
        AddTask(kTask, kEvent);
        Exec("update tblTask set tasDate=%f, tasSSDistance=50000, tasESDistance=55000, tasSSOpen=%f", kDay,
             kDay + 11.0 / 24);
        AddTurnpoints();

        AddPilot(1, "Gina", true);
        AddPilot(2, "Esther", true);
        AddPilot(3, "Louis", false);
        AddPilot(4, "Ada", true);
        AddPilot(5, "Dan", false);
        AddPilot(6, "Abe", false);
        db->Execute("insert into tblPilot (pilPk, pilCompId, pilFirstName, pilLastName, pilFemale, oriPk, gliPk, "
                    "harPk, avaPk1) values (?, 107, ?, ?, 0, 40, 0, 0, 1)",
                    {kMarkupPilot, "<b>\"O'Neil\"", "& Co</b>"});
        pilots.push_back(kMarkupPilot);
        AddMethod(2, 1, "Nations", "scrTeam=2, scrPerTsk=1, scrMaxTm=2");
        AddMethod(3, 1, "Sexes", "scrTeam=1, scrPerTsk=1, scrMaxTm=2");
        Link();

        SetResult(1, kTask, kGOAL, 60000, 12, 13);
        SetResult(2, kTask, kMISS, 55000, 12, 13.5);
        SetResult(3, kTask, kLO, 30000);
        SetResult(4, kTask, kLO, 10000);
        SetResult(5, kTask, kDNF, 0);
        SetResult(6, kTask, kABS, 0);
        SetResult(kMarkupPilot, kTask, kLO, 45000, 12);
        Exec("update tblResult set resDistStop=resDistance, resAltStop=150, resLeadOut=0");
        Exec("update tblResult set resDistSS=50000 where pilPk in (1, 2)");
        Exec("update tblResult set resLeadOut=1.5 where pilPk in (1, 2, %d)", kMarkupPilot);
        Exec("update tblResult set resFlags=%d where pilPk=4", ResultFlag::kAverage);
    }

    void SetUsage(std::uint32_t usage) { Exec("update tblParams set gapUsage=%d where gapPk=1", usage); }
    // Stopped at 14:00, the landed-out pilot 2 km further at the stop than at his best.
    void StopTask()
    {
        Exec("update tblTask set tasTimes=tasTimes | 16, tasStopped=%f", kDay + 14.0 / 24);
        Exec("update tblResult set resDistStop=32000, resAltStop=420 where pilPk=3");
    }

    // A method as the output job holds it: rescored for the task just before its page, after
    // the default method, which stores the points the others rank.
    std::unique_ptr<CDQScoring> ScoredMethod(int method)
    {
        if (method != CDBScoring::kDefaultKey)
            ScoredMethod(CDBScoring::kDefaultKey);
        auto scoring = std::make_unique<CDQScoring>(db);
        scoring->OpenOne(method);
        scoring->ScoreTask(kTask, nullptr);
        scoring->ScoreTeams(kTask, nullptr);
        return scoring;
    }

private:
    void AddTurnpoints()
    {
        struct Turnpoint {
            const char* name;
            const char* comment;
            int flags;
            int type;
            int radius;
            int routeDistance;
        };
        const Turnpoint turnpoints[] = {
            {"TO", "Take-off", 1, 0, 400, 0},  {"SS", "Start & <ridge>", 2, 2, 5000, 5000},
            {"CN", "Cone", 0, 7, 3000, 30000}, {"ES", "End", 4, 1, 2000, 55000},
            {"GL", "Goal", 8, 5, 400, 60000},
        };
        int order = 0;
        for (const Turnpoint& t : turnpoints) {
            ++order;
            db->Execute("insert into tblTurnpoint (trnPk, evtPk, trnType, trnName, trnComment, trnLatitude, "
                        "trnLongitude) values (?, ?, 1, ?, ?, ?, ?)",
                        {order, kEvent, t.name, t.comment, 536870912 / 2 + order * 10000, 35791394});
            db->Execute("insert into tblTaskTurnpoint (tasPk, trnPk, ttpOrder, ttpFlags, ttpType, ttpRadius, "
                        "ttpRouteDist) values (?, ?, ?, ?, ?, ?, ?)",
                        {kTask, order, order - 1, t.flags, t.type, t.radius, t.routeDistance});
        }
    }
};
