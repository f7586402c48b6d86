#pragma once
// A competition file whose scoring rows are made as the program makes them: results per
// registered pilot and task, points and task-scoring rows per task, use rows per overall row.
// Link writes the overall and event-scoring rows directly, one summing per method;
// RegisterAll makes them through the records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "aerotally/records/points/CDBEventScoring.h"
#include "aerotally/records/points/CDBOveralls.h"
#include "aerotally/records/points/CDBPoints.h"
#include "aerotally/records/points/CDBTaskScoring.h"
#include "aerotally/records/results/CDBResult.h"
#include "support/CompetitionFile.h"

class ScoringFixture : public ::testing::Test {
protected:
    // Parameter set 1 with a minimum distance of 5 km.
    ScoringFixture() { file.Exec("insert into tblParams (gapPk, gapMinDist) values (1, 5000);"); }

    void AddEvent(int event) { Exec("insert into tblEvent (evtPk, oriPk, gapPk) values (%d, 40, 1)", event); }
    void AddTask(int task, int event)
    {
        Exec("insert into tblTask (tasPk, evtPk, gapPk, tasName, tasDistance) values (%d, %d, 1, 'T%d', 60000)", task,
             event, task);
        tasks.push_back(task);
    }
    // A pilot of origin 40 (a nation of continent 1) unless told otherwise.
    void AddPilot(int pilot, const std::string& first, bool female, int origin = 40, int attribute1 = 1)
    {
        Exec("insert into tblPilot (pilPk, pilCompId, pilFirstName, pilLastName, pilFemale, oriPk, gliPk, harPk,"
             " avaPk1) values (%d, %d, '%s', 'Pilot', %d, %d, 0, 0, %d)",
             pilot, 100 + pilot, first, female ? 1 : 0, origin, attribute1);
        pilots.push_back(pilot);
    }
    // A second method of the given summing; summing 1 is the template's, with the target given.
    void AddMethod(int method, int summing, const std::string& name, const std::string& settings = "")
    {
        Exec("insert into tblScoring (scrPk, sumPk, scrName, scrPosTm, scrMaxTm) values (%d, %d, '%s', 1, 1)", method,
             summing, name);
        if (!settings.empty())
            Exec("update tblScoring set %s where scrPk=%d", settings, method);
    }
    void AddSumming(int summing, int target)
    {
        Exec("insert into tblSumming (sumPk, sumName, sumTarget) values (%d, 'S%d', %d)", summing, summing, target);
    }
    void SetSummingTarget(int summing, int target)
    {
        Exec("update tblSumming set sumTarget=%d where sumPk=%d", target, summing);
    }

    // Registers every pilot for every event and makes the derived rows.
    void Link()
    {
        Database* db = file.db.get();
        CDBResult results(db);
        CDBPoints points(db);
        CDBTaskScoring taskScoring(db);
        for (int event : Keys("select evtPk from tblEvent union select 0"))
            for (int pilot : pilots)
                results.InsertForPilot(event, pilot);
        for (int task : tasks) {
            points.InsertForTask(task);
            taskScoring.InsertForTask(task);
        }
        // One event-scoring row per method and event (0: the competition), one overall row per
        // pilot of each.
        for (int method : Keys("select scrPk from tblScoring"))
            for (int event : Keys("select evtPk from tblEvent union select 0"))
                Exec("insert into tblEventScoring (escPk, evtPk, scrPk, sumPk) select %d, %d, scrPk, sumPk from "
                     "tblScoring where scrPk=%d",
                     CDBObject::MakeEscPk(event, method, SummingOf(method)), event, method);
        Exec("insert into tblOveralls (escPk, pilPk) select escPk, pilPk from tblEventScoring, tblPilot");
        CDBPointsUse(db).Rebuild(0, 0);
    }

    // Registers every pilot for every event and makes the scoring rows as the records do.
    void RegisterAll()
    {
        const std::vector<int> events = Keys("select evtPk from tblEvent order by evtPk");
        CDBResult results(db);
        for (int event : events)
            for (int pilot : pilots) {
                Exec("insert into tblGPS (evtPk, pilPk) values (%d, %d)", event, pilot);
                results.InsertForPilot(event, pilot);
            }
        for (int task : tasks) {
            CDBPoints(db).InsertForTask(task);
            CDBTaskScoring(db).InsertForTask(task);
        }
        CDBEventScoring eventScoring(db);
        eventScoring.InsertTargets(0);
        for (int event : events)
            eventScoring.InsertTargets(event);
        CDBOveralls(db).EnsureRows(0, 0, 0, 0);
        CDBPointsUse(db).Rebuild(0, 0);
    }

    // The real state of a pilot's result; times as hours of the task day.
    void SetResult(int pilot, int task, int type, int distance, double start = 0, double end = 0)
    {
        const auto time = [](double hours) { return hours != 0 ? DBValue(kDay + hours / 24) : DBValue(); };
        db->Execute("update tblResult set resRealType=?, resDistance=?, resSSTime=?, resESTime=? where pilPk=? and "
                    "tasPk=?",
                    {type, distance, time(start), time(end), pilot, task});
    }
    static constexpr double kDay = 46000.0;
    // The points of the default method (thousandths).
    void SetScore(int pilot, int task, int score, int departure = 0)
    {
        Exec("update tblPoints set ptsScore=%d, ptsDep=%d where resPk in (select resPk from tblResult where pilPk=%d "
             "and tasPk=%d)",
             score, departure, pilot, task);
    }

    template <typename... Args> void Exec(std::string_view format, const Args&... args)
    {
        file.Exec(text::Format(format, args...));
    }
    std::vector<int> Keys(const std::string& sql)
    {
        std::vector<int> keys;
        auto rows = file.db->Query(sql);
        while (rows->Next())
            keys.push_back(static_cast<int>(rows->Get(0).AsInt()));
        return keys;
    }
    int SummingOf(int method)
    {
        return static_cast<int>(file.Number(text::Format("select sumPk from tblScoring where scrPk=%d", method)));
    }

    TestServices services;
    CompetitionFile file;
    Database* db = file.db.get();
    std::vector<int> tasks;
    std::vector<int> pilots;
};
