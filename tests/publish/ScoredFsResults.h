#pragma once
// The scored results of an FS file written here, read back against the points rows the scoring
// stored under the default method.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "aerotally/db/Database.h"
#include "platform/Text.h"
#include "support/XmlReading.h"

// Each flown participant's FsResult holds the points row of the result: the place by score
// (equal scores share it) among the task's pilots but the absent, whole points, the distance
// scored, the parts of the score, the time of the speed section, the place of arriving at its
// end and the penalty. Answers the number of results compared.
inline int ExpectFsResultsHoldTheScoring(Database& database, const XmlNode& fsRoot)
{
    // A share of the own score in thousandths of a percent, points in thousandths.
    const std::string sql =
        "select (select count(*) from tblPoints q join tblResult s on s.resPk=q.resPk where q.tscPk=p.tscPk and "
        "s.resRealType<>1 and q.ptsScore>p.ptsScore)+1, p.ptsScore, max(iif(t.tasTimes&16, r.resDistStop, "
        "r.resDistance), g.gapMinDist), max(r.resDistance, g.gapMinDist), p.ptsDist, p.ptsTime, p.ptsDep, p.ptsArr, "
        "iif(r.resRealType>=8, round((r.resESTime-r.resSSTime)*86400), 0), (select count(*) from tblResult e where "
        "e.tasPk=r.tasPk and e.resRealType>=8 and (r.resRealType<8 or e.resESTime<r.resESTime))+1, r.resRealType, "
        "ifnull(a.adjType, 0), ifnull(a.adjValue, 0), ifnull(a.adjComment, '') from tblPoints p join tblResult r on "
        "r.resPk=p.resPk join tblPilot l on l.pilPk=r.pilPk join tblTask t on t.tasPk=r.tasPk join tblParams g on "
        "g.gapPk=t.gapPk left join tblAdjust a on a.resPk=r.resPk where p.tscPk=1000+r.tasPk and r.tasPk=? and "
        "l.pilCompId=?";
    int compared = 0;
    for (const XmlNode& task : Children(fsRoot.FirstChild("FsCompetition").FirstChild("FsTasks"), "FsTask")) {
        const int taskKey = task.Element()->IntAttribute("id");
        for (const XmlNode& participant : Children(task.FirstChild("FsParticipants"), "FsParticipant")) {
            const int number = participant.Element()->IntAttribute("id");
            SCOPED_TRACE(text::Format("task %d, pilot %d", taskKey, number));
            const XmlNode result = participant.FirstChild("FsResult");
            const auto row = database.Query(sql, {taskKey, number});
            if (!row->Next() || row->Get(10).AsInt() <= 2) {
                EXPECT_FALSE(result) << "a result of a pilot who has not flown";
                continue;
            }
            EXPECT_EQ(participant.FirstChild("FsFlightData").NextSibling().Name(), "FsResult");
            const auto points = [&](int column) { return static_cast<double>(row->Get(column).AsInt()) / 1000; };
            EXPECT_EQ(Attr(result, "rank"), row->Get(0).AsText());
            EXPECT_EQ(Attr(result, "points"), std::to_string(std::lround(points(1))));
            EXPECT_NEAR(Decimal(result, "distance"), points(2), 1e-9);
            EXPECT_NEAR(Decimal(result, "real_distance"), points(3), 1e-9);
            EXPECT_NEAR(Decimal(result, "distance_points"), points(4), 1e-9);
            EXPECT_NEAR(Decimal(result, "time_points"), points(5), 1e-9);
            // The formula gives departure or leading points, not both.
            EXPECT_NEAR(Decimal(result, "departure_points") + Decimal(result, "leading_points"), points(6), 1e-9);
            EXPECT_TRUE(Decimal(result, "departure_points") == 0 || Decimal(result, "leading_points") == 0);
            EXPECT_NEAR(Decimal(result, "arrival_points"), points(7), 1e-9);
            const long long seconds = row->Get(8).AsInt();
            const std::string speedTime =
                text::Format("%02lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60);
            EXPECT_EQ(Attr(result, "ss_time"), speedTime);
            EXPECT_EQ(Attr(result, "scored_ss_time"), speedTime);
            EXPECT_NEAR(Decimal(result, "ss_time_dec_hours"), seconds / 3600.0, 1e-9);
            EXPECT_EQ(Attr(result, "finished_ss_rank"), row->Get(9).AsText());
            EXPECT_EQ(Attr(result, "got_time_but_not_goal_penalty"), row->Get(10).AsInt() == 8 ? "True" : "False");
            const long long kind = row->Get(11).AsInt();
            const double value = static_cast<double>(row->Get(12).AsInt());
            EXPECT_NEAR(Decimal(result, "penalty"), kind == 1 ? value / 100000 : 0, 1e-9);
            EXPECT_NEAR(Decimal(result, "penalty_points"), kind == 3 ? value / 1000 : 0, 1e-9);
            EXPECT_EQ(Attr(result, "penalty_reason"), row->Get(13).AsText());
            ++compared;
        }
    }
    return compared;
}
