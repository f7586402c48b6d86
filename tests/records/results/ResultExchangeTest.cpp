// Results written into and read from the FS exchange file, on the open task of the scoring
// fixture (pilots 1 to 3, competition numbers 101 to 103).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "aerotally/records/pilots/CDBPilot.h"
#include "aerotally/store/CompetitionFolder.h"
#include "aerotally/store/TrackStore.h"
#include "file/FileException.h"
#include "file/XmlDoc.h"
#include "scoring/OpenTaskFixture.h"
#include "support/IgcCorpus.h"
#include "support/MovedFlight.h"

namespace {

namespace fs = std::filesystem;

// Common ground of the export and import tests. The competition folder is derived from the path of
// the test's own database, so the tracks the store names stand with the test's data. Results are
// prepared and read with plain SQL, past the record classes under test.
class ResultExchangeTest : public OpenTaskFixture {
protected:
    ResultExchangeTest() { folder.SetFromDatabasePath(file.Path().string()); }

    // TrackPath gives the path up to the extension, which is added here, so a pilot's .igc and
    // .flt file differ in nothing else.
    std::string TrackFile(int pilot, const char* extension)
    {
        return tracks.TrackPath(Owner(pilot), false) + extension;
    }
    // The stream is a temporary: the byte is flushed and the file closed at the end of the
    // statement, before the code under test looks for it.
    void Touch(const std::string& path) { std::ofstream(path) << "x"; }
    // Only changes a row that exists already, with the distance in metres. A pilot without a
    // result in task 1 is passed over without an error, so a pilot added by a test needs
    // InsertForPilot first.
    void SetResult(int pilot, int type, int distance)
    {
        Exec("update tblResult set resRealType=%d, resDistance=%d where pilPk=%d and tasPk=1", type, distance, pilot);
    }
    // The columns may be any SQL expression, so several values can be joined with || and compared
    // as one string, such as "8/80000".
    std::string Row(int pilot, const char* columns)
    {
        return file.Text(text::Format("select %s from tblResult where pilPk=%d and tasPk=1", columns, pilot));
    }
    // An attribute that is missing gives "(none)" and one written empty gives "", a difference the
    // export tests depend on. A missing element also gives "(none)", so this alone does not prove
    // that the element is there.
    static std::string Attr(const XmlNode& node, const char* name)
    {
        const char* value = node ? node.Element()->Attribute(name) : nullptr;
        return value != nullptr ? value : "(none)";
    }

    CompetitionFolder folder;
    // Constructed from the folder, so it has to stay declared after it.
    TrackStore tracks{folder, "test"};
    XmlDoc doc;
};

// ---- Export

class ResultExportTest : public ResultExchangeTest {
protected:
    // The nodes belong to doc, so the returned list stays usable for the rest of the test. The
    // date passed in is the one expected later in the "ts" attribute. A second call in one test
    // would append a second FsTask to the same document.
    XmlNode Export()
    {
        tinyxml2::XMLElement* task = doc.Document().NewElement("FsTask");
        doc.Document().InsertEndChild(task);
        return CDBResult(db).ExportFs(XmlNode(task), kTask, tracks, COleDateTime(2016, 7, 4, 8, 0, 0), {});
    }
    // The participant with that competition number.
    static XmlNode Participant(const XmlNode& list, int number)
    {
        for (XmlNode p = list.FirstChild("FsParticipant"); p; p = p.NextSibling("FsParticipant"))
            if (p.Element()->IntAttribute("id") == number)
                return p;
        // An empty node converts to false, so a test can assert that a participant was left out.
        return XmlNode();
    }
};

TEST_F(ResultExportTest, NothingToExportWithoutARealResult)
{
    // No SetResult comes before this: the fixture's rows as they stand hold nothing worth
    // exporting, and the list comes back empty instead of as an element without participants.
    EXPECT_FALSE(Export());
}

// One export covers five pilots: 1 absent, 2 did not fly, 3 in goal with a penalty, 4 landed out
// with no file, 5 landed out with a flight-result file only. Their competition numbers 101 to 105
// are the ids looked up.
TEST_F(ResultExportTest, EachKindOfResultAndThePenalty)
{
    CDBResult results(db);
    // Pilots 4 and 5 come on top of the fixture's three, and need their result rows before
    // SetResult can update them.
    for (int pilot : {4, 5}) {
        AddPilot(pilot, "P" + std::to_string(pilot), false);
        results.InsertForPilot(kEvent, pilot);
    }
    // The offset is in minutes, so 120 becomes the +02:00 expected on the flight's times.
    Exec("update tblEvent set evtLocTime=120");
    SetResult(1, kABS, 0);
    SetResult(2, kDNF, 0);
    SetResult(3, kGOAL, 42500);
    // Only the start and the end of the speed section are set here, not resMaxTime. The adjusted
    // flag is set by hand because the penalty row below is inserted by SQL, which does not touch
    // the result.
    db->Execute("update tblResult set resSSTime=?, resESTime=?, resFlags=? where pilPk=3",
                {COleDateTime(2016, 7, 3, 11, 0, 0).GetValue(), COleDateTime(2016, 7, 3, 12, 30, 15).GetValue(),
                 ResultFlag::kAdjusted});
    // Selecting from tblResult supplies the resPk that links the penalty to pilot 3's result, so
    // the test need not know the key.
    Exec("insert into tblAdjust (resPk, adjType, adjValue, adjComment) select resPk, 1, 1250, 'Late' from tblResult "
         "where pilPk=3");
    SetResult(4, kLO, 12000);  // neither a track nor a flight-result file
    SetResult(5, kLO, 1000);   // a flight-result file only
    // A time FS left empty, as an import once stored it: the zero day and the event's offset.
    db->Execute("update tblResult set resMaxTime=? where pilPk=5", {2.0 / 24});
    Touch(TrackFile(3, ".igc"));
    Touch(TrackFile(5, ".flt"));

    const XmlNode list = Export();
    ASSERT_TRUE(list);
    EXPECT_EQ(list.Name(), "FsParticipants");

    // An absent pilot is listed without FsFlightData and one who did not fly with an empty
    // FsFlightData. Only this tells the two apart, and the import test below reads the same two
    // shapes back as types 1 and 2.
    const XmlNode absent = Participant(list, 101);
    ASSERT_TRUE(absent);
    EXPECT_FALSE(absent.FirstChild("FsFlightData"));
    const XmlNode dnf = Participant(list, 102).FirstChild("FsFlightData");
    ASSERT_TRUE(dnf);
    EXPECT_EQ(dnf.Element()->FirstAttribute(), nullptr);

    const XmlNode goal = Participant(list, 103);
    const XmlNode data = goal.FirstChild("FsFlightData");
    // Metres become kilometres: 42500 is written as 42.5.
    EXPECT_EQ(Attr(data, "distance"), "42.5");
    // Result times are kept in the event's local time, which the offset labels.
    EXPECT_EQ(Attr(data, "started_ss"), "2016-07-03T11:00:00+02:00");
    EXPECT_EQ(Attr(data, "finished_ss"), "2016-07-03T12:30:15+02:00");
    // This test stores no last time for pilot 3, and finished_task comes out equal to the end of
    // the speed section.
    EXPECT_EQ(Attr(data, "finished_task"), "2016-07-03T12:30:15+02:00");
    // FS takes an end of speed section for goal unless told otherwise. Without the task's
    // scoring the result has its own values only.
    const XmlNode result = goal.FirstChild("FsResult");
    EXPECT_EQ(Attr(result, "got_time_but_not_goal_penalty"), "False");
    // From 11:00:00 to 12:30:15.
    EXPECT_EQ(Attr(result, "ss_time"), "01:30:15");
    EXPECT_EQ(Attr(result, "finished_ss"), "2016-07-03T12:30:15+02:00");
    EXPECT_EQ(Attr(result, "penalty"), "0.0125");
    EXPECT_EQ(Attr(result, "penalty_reason"), "Late");
    EXPECT_EQ(Attr(result, "rank"), "(none)");
    // The name is built from the competition number, 103 padded to four digits.
    EXPECT_EQ(Attr(data, "tracklog_filename"), "0103.igc");
    // FS's verdict of the track, which FS writes with every flight it has a track of.
    EXPECT_EQ(Attr(data, "reachedGoal"), "1");
    // The export time passed in by Export is labelled +00:00, and does not take the event's
    // +02:00.
    EXPECT_EQ(Attr(data, "ts"), "2016-07-04T08:00:00+00:00");
    const XmlNode penalty = goal.FirstChild("FsResultPenalty");
    // FS's share of the score, from thousandths of a percent: 1.25 %.
    EXPECT_EQ(Attr(penalty, "penalty"), "0.0125");
    // A penalty given as a share leaves the points at zero.
    EXPECT_EQ(Attr(penalty, "penalty_points"), "0");
    EXPECT_EQ(Attr(penalty, "penalty_reason"), "Late");

    // Pilot 4 has a distance of 12 km but no file of any kind, and is left out of the list
    // altogether.
    EXPECT_FALSE(Participant(list, 104));
    const XmlNode landed = Participant(list, 105).FirstChild("FsFlightData");
    EXPECT_EQ(Attr(landed, "distance"), "1");
    // A flight-result file keeps pilot 5 in the export but is not offered as a track: the file
    // name is written empty, and the verdict, which goes with a track, is not written.
    EXPECT_EQ(Attr(landed, "tracklog_filename"), "");
    EXPECT_EQ(Attr(landed, "reachedGoal"), "(none)");
    // FS writes every time of the flight, empty where there is none.
    for (const char* time : {"started_ss", "finished_ss", "finished_task"})
        EXPECT_EQ(Attr(landed, time), "") << time;
    // In FsResult a missing start is left out, whereas FsFlightData writes the same time as an
    // empty attribute.
    EXPECT_EQ(Attr(Participant(list, 105).FirstChild("FsResult"), "started_ss"), "(none)");
    EXPECT_EQ(Attr(Participant(list, 105).FirstChild("FsResult"), "got_time_but_not_goal_penalty"), "False");
    EXPECT_FALSE(absent.FirstChild("FsResult"));
}

TEST_F(ResultExportTest, AnEndOfSpeedSectionWithoutGoalSaysSo)
{
    // Three hours west this time, so that the sign of the label is covered too. The stored clock
    // times must come out unshifted, with -03:00 after them.
    Exec("update tblEvent set evtLocTime=-180");
    SetResult(3, kMISS, 40000);
    db->Execute("update tblResult set resSSTime=?, resESTime=? where pilPk=3",
                {COleDateTime(2016, 7, 3, 12, 40, 0).GetValue(), COleDateTime(2016, 7, 3, 14, 5, 9).GetValue()});
    Touch(TrackFile(3, ".igc"));
    // The list Export returns is a temporary, but the participant stays valid because doc owns the
    // nodes.
    const XmlNode miss = Participant(Export(), 103);
    EXPECT_EQ(Attr(miss.FirstChild("FsResult"), "got_time_but_not_goal_penalty"), "True");
    EXPECT_EQ(Attr(miss.FirstChild("FsFlightData"), "reachedGoal"), "0");
    EXPECT_EQ(Attr(miss.FirstChild("FsFlightData"), "started_ss"), "2016-07-03T12:40:00-03:00");
    EXPECT_EQ(Attr(miss.FirstChild("FsFlightData"), "finished_ss"), "2016-07-03T14:05:09-03:00");
}

// ---- Import

class ResultImportTest : public ResultExchangeTest {
protected:
    // Every result is deleted first, so each row a test finds was made by the import. Pilots 4 to
    // 6 join the fixture's three.
    ResultImportTest()
    {
        Exec("delete from tblResult");
        // The speed section ends at 75 km and is 60 km long, which puts its start at 15 km. The
        // expected speed section distances follow from these two numbers.
        Exec("update tblTask set tasSSDistance=60000, tasESDistance=75000 where tasPk=1");
        for (int pilot = 4; pilot <= 6; ++pilot)
            AddPilot(pilot, "P" + std::to_string(pilot), false);
        // The FS file's folder. Its subfolder has the name given by tracklog_folder in the XML of
        // Import.
        fsFolder = file.dir.Path() / "fs";
        fs::create_directories(fsFolder / "tracks");
    }

    // An FS competition of pilots 1 to 6 whose task 1 has the given participants.
    std::vector<std::string> Import(const std::string& participants, const std::string& everyone = "123456")
    {
        // Each character of "everyone" becomes one id, so ids here have a single digit. This list
        // is the competition's, while "participants" fills the task's: leaving a pilot out of the
        // first only makes him unknown to the competition.
        std::string listed;
        for (char pilot : everyone)
            listed += text::Format("<FsParticipant id=\"%c\"/>", pilot);
        // The minimum distance is 1 km, the border between types 3 and 4 in the tests below.
        const std::string xml = "<FsCompetition><FsParticipants>" + listed +
                                "</FsParticipants><FsTasks><FsTask id=\"1\" tracklog_folder=\"tracks\">"
                                "<FsScoreFormula min_dist=\"1\"/><FsParticipants>" +
                                participants + "</FsParticipants></FsTask></FsTasks></FsCompetition>";
        EXPECT_TRUE(doc.Parse(xml)) << doc.ErrorText();
        return CDBResult(db).ImportFs(doc.Root(), fsFolder, tracks);
    }
    // Start, end of speed section and last time of the pilot's result.
    std::string Times(int pilot)
    {
        CDBResult row(db);
        row.OpenForTaskPilot(kTask, pilot);
        return row.GetSSTime().Format("%H:%M:%S") + " " + row.GetESTime().Format("%H:%M:%S") + " " +
               row.GetMaxTime().Format("%H:%M:%S");
    }
    // Selects by pilot without naming a task. That gives one row because the constructor emptied
    // tblResult and Import has a single task.
    std::string Adjustment(int pilot)
    {
        return file.Text(text::Format("select adjType||'/'||adjValue||'/'||adjComment from tblAdjust join tblResult "
                                      "using (resPk) where pilPk=%d",
                                      pilot));
    }

    fs::path fsFolder;
};

TEST_F(ResultImportTest, ClassifiesMeasuresAndPenalisesEachParticipant)
{
    Exec("update tblEvent set evtLocTime=60");
    // One participant for each way to be classified: 1 without flight data, 2 with empty flight
    // data, 3 past the end of the speed section but not in goal, 4 in goal, 5 landed out, 6 below
    // the minimum distance. Pilot 3's "TRUE" is in capitals, unlike the "True" the export writes,
    // and has to be accepted. Pilot 4 lacks that attribute, which means goal.
    const auto warnings =
        Import(R"(<FsParticipant id="1"/>)"
               R"(<FsParticipant id="2"><FsFlightData/></FsParticipant>)"
               R"(<FsParticipant id="3"><FsFlightData distance="80" started_ss="2016-07-03T13:00:00+02:00" )"
               R"(finished_ss="2016-07-03T14:30:00+02:00" lc="1.5"/><FsResult got_time_but_not_goal_penalty="TRUE"/>)"
               R"(</FsParticipant>)"
               R"(<FsParticipant id="4"><FsFlightData distance="80" started_ss="2016-07-03T13:00:00+02:00" )"
               R"(finished_ss="2016-07-03T14:30:00+02:00"/><FsResultPenalty penalty="0.125" penalty_points="0" )"
               R"(penalty_reason="Late"/></FsParticipant>)"
               R"(<FsParticipant id="5"><FsFlightData distance="50" finished_ss="" )"
               R"(finished_task="2016-07-03T15:00:00+02:00"/><FsResultPenalty penalty="0.2" penalty_points="50" )"
               R"(penalty_reason="Cloud"/></FsParticipant>)"
               R"(<FsParticipant id="6"><FsFlightData distance="0.5" started_ss="" finished_ss="" )"
               R"(finished_task=""/></FsParticipant>)");

    EXPECT_EQ(file.Number("select count(*) from tblResult where tasPk=1"), 6);
    struct Case {
        int pilot;
        const char* row;  // type/distance
    };
    for (const Case& c :
         {Case{1, "1/0"}, Case{2, "2/0"}, Case{3, "8/80000"}, Case{4, "9/80000"}, Case{5, "4/50000"}, Case{6, "3/500"}})
        EXPECT_EQ(Row(c.pilot, "resRealType||'/'||resDistance"), c.row) << c.pilot;
    // Beyond the end of the speed section the whole speed section counts; short of it, what
    // remained to it is taken off.
    EXPECT_EQ(Row(3, "resDistSS"), "60000");
    // Pilot 5 flew 50 km, 25 km short of the end at 75 km, and 60 - 25 leaves 35 km.
    EXPECT_EQ(Row(5, "resDistSS"), "35000");
    // Times are stored in the event's local time (one hour east), whatever offset FS wrote.
    EXPECT_EQ(Times(3), "12:00:00 13:30:00 13:30:00");
    CDBResult landed(db);
    landed.OpenForTaskPilot(kTask, 5);
    // finished_task was 15:00 at +02:00, which is 13:00 UTC and 14:00 in an event one hour east.
    EXPECT_EQ(landed.GetMaxTime().Format("%H:%M:%S"), "14:00:00");
    // A time FS left empty, or did not write, stays empty.
    EXPECT_EQ(Row(5, "resSSTime is null and resESTime is null"), "1");
    EXPECT_EQ(Row(6, "resSSTime is null and resESTime is null and resMaxTime is null"), "1");
    EXPECT_EQ(Row(3, "resLeadCoeff"), "1.5");

    // In thousandths: 12.5 % and 50 points.
    EXPECT_EQ(Adjustment(4), "1/12500/Late");
    // Pilot 5's penalty has both a share of 0.2 and 50 points. The points win, type 3 instead of
    // 1, and a note on the ignored percentage is added to the reason.
    EXPECT_EQ(Adjustment(5), "3/50000/Cloud (percentage of own score ignored)");
    EXPECT_EQ(file.Number(text::Format("select count(*) from tblResult where resFlags&%d<>0", ResultFlag::kAdjusted)),
              2);
    // The pilot's glider, origin and attributes come with the row.
    EXPECT_EQ(Row(4, "oriPk||'/'||avaPk1"), "40/1");

    // Every flown pilot lacks a track; none is at exactly the minimum distance.
    ASSERT_EQ(warnings.size(), 4U);
    // No participant names a track file, so the message shows the folder and separator with
    // nothing after them. The first warning is for pilot 3, the first in the list who flew.
    EXPECT_EQ(
        warnings[0], "Failed to copy tracklog file 'tracks\\' for " + [&] {
            CDBPilot pilot(db);
            pilot.OpenOne(3);
            return pilot.GetShortName();
        }() + ".");
}

TEST_F(ResultImportTest, ExactlyTheMinimumDistanceWithoutATrackGetsAFlightResultFile)
{
    // A distance equal to the limit is landed out, type 4, where 0.5 km gave type 3. It needs no
    // track: a .flt file is made in its place, without a warning.
    const auto warnings = Import(R"(<FsParticipant id="2"><FsFlightData distance="1"/></FsParticipant>)");
    EXPECT_TRUE(warnings.empty());
    EXPECT_TRUE(fs::exists(TrackFile(2, ".flt")));
    EXPECT_EQ(Row(2, "resRealType||'/'||resDistance"), "4/1000");
}

TEST_F(ResultImportTest, ARealTrackBesideTheFileIsStoredWithFsValues)
{
    IGC_CORPUS_OR_SKIP(corpus);
    std::unique_ptr<Flight> flight = MovedFlight(corpus / "0162.igc");
    ASSERT_NE(flight, nullptr);
    // The target is given without an extension, and the import below finds it as "0102.igc".
    ASSERT_TRUE(tracks.AppendTrackIgc((fsFolder / "tracks" / "0102").string(), Owner(2), *flight, true));

    const auto warnings = Import(R"(<FsParticipant id="2"><FsFlightData distance="2" )"
                                 R"(tracklog_filename="0102.igc"/></FsParticipant>)");
    EXPECT_TRUE(warnings.empty());
    EXPECT_TRUE(fs::exists(TrackFile(2, ".igc")));
    // What FS made of the flight stands until the track is verified here.
    EXPECT_EQ(Row(2, "resRealType||'/'||resDistance"), "4/2000");
}

TEST_F(ResultImportTest, TrackPathsOutsideTheFsFolderAreRefused)
{
    // A readable track stands outside the FS file's folder.
    const fs::path outside = file.dir.Path() / "outside.igc";
    Touch(outside.string());
    for (const std::string& named : {std::string("..\\outside.igc"), std::string("../outside.igc"), outside.string()}) {
        // Each form of the path starts without a result for pilot 2, so no round can lean on the
        // one before.
        Exec("delete from tblResult");
        const auto warnings = Import(text::Format(R"(<FsParticipant id="2"><FsFlightData distance="3" )"
                                                  R"(tracklog_filename="%s"/></FsParticipant>)",
                                                  named));
        ASSERT_EQ(warnings.size(), 1U) << named;
        // The warning repeats the path just as the FS file gave it, after the track folder. Only
        // the start of the text is compared.
        EXPECT_TRUE(warnings[0].starts_with("Failed to copy tracklog file 'tracks\\" + named + "'")) << warnings[0];
        EXPECT_FALSE(fs::exists(TrackFile(2, ".igc"))) << named;
    }
}

TEST_F(ResultImportTest, AParticipantMissingFromTheCompetitionImportsNothing)
{
    try {
        // Pilot 5 exists in the database but not in the competition's list of 1 to 4. Pilot 1
        // stands before him and is valid, so rows for him would show that the import stopped
        // halfway.
        Import(R"(<FsParticipant id="1"><FsFlightData distance="5"/></FsParticipant>)"
               R"(<FsParticipant id="5"><FsFlightData distance="5"/><FsResultPenalty penalty="0.1"/></FsParticipant>)",
               "1234");
        FAIL() << "imported";
    } catch (const FileException& e) {
        CDBPilot pilot(db);
        pilot.OpenOne(5);
        // The message has to name the pilot at fault; the rest of its wording is left open.
        EXPECT_NE(e.Message().find(pilot.GetShortName()), std::string::npos) << e.Message();
    }
    // Pilot 1's result must be gone too: the import is stored whole or not at all.
    EXPECT_EQ(file.Number("select count(*) from tblResult"), 0);
    EXPECT_EQ(file.Number("select count(*) from tblAdjust"), 0);
}

}  // namespace
