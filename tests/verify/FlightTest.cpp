/*
 * Exercises a flight as a container of fixes: reading manual results and track files, deriving end
 * altitudes and stop bonuses, and joining or taking over tracks. Input files are written byte for
 * byte into a temporary directory and read back. In the tests that build tracks in memory each fix
 * carries its second as GPS altitude, so one list of integers shows which fixes a flight holds and
 * in what order. Several tests look at both flights after an operation, since merging and copying
 * move fixes from one to the other.
 */
#include "verify/Flight.h"

#include <cmath>
#include <vector>

#include "TrackFixture.h"
#include "file/FileException.h"
#include "geodesy/UTMGridRef.h"
#include "support/RefusedFiles.h"
#include "support/TempDir.h"

namespace {

class FlightTest : public TrackFixture {
protected:
    TempDir m_dir;

    // Returns the full path, so the call can stand directly as an argument to a reader.
    std::string File(const std::string& name, const std::string& bytes)
    {
        WriteFileBytes(m_dir / name, bytes);
        return (m_dir / name).string();
    }
    // Fixes at the given seconds, each with its seconds as GPS altitude.
    Flight Track(const std::vector<int>& seconds) const
    {
        Flight flight;
        for (int s : seconds)
            flight.Append(Fix(0, s, s, s));
        return flight;
    }
    // Reads the GPS altitude, not the time. For tracks built by Track the two are the same number;
    // for files it gives the altitude column, which is distinct for every record there.
    static std::vector<int> Seconds(const Flight& flight)
    {
        std::vector<int> out;
        for (const TrackPoint* p = flight.GetHead(); p != nullptr; p = p->GetNext())
            out.push_back(p->GetGPSAltitude());
        return out;
    }
    // The upper end is included when the step meets it: Range(0, 1800, 600) gives 0, 600, 1200 and
    // 1800.
    static std::vector<int> Range(int from, int to, int step)
    {
        std::vector<int> out;
        for (int s = from; s <= to; s += step)
            out.push_back(s);
        return out;
    }
};

// UTM zone 32 positions in the files below, read back in that zone.
UTMGridRef InZone32(const LatLong& place)
{
    // The zone applies as long as this object lives, so it needs a name; a temporary would end
    // before the conversion on the next line.
    const GridScope zone(LocalGrid::CurrentRef().WithUtmZone(32));
    return UTMGridRef(place);
}

}  // namespace

TEST_F(FlightTest, NewFlightHasItsInitialValues)
{
    const Flight f;
    // Minus one means not yet computed, since 0 is a valid lead-out sum.
    EXPECT_EQ(f.m_LeadOut, -1.0);
    EXPECT_EQ(f.m_BestGoalRemain, 1e99);
    // Minima start very high and maxima very low, so the first real value replaces them.
    EXPECT_EQ(f.m_BaroMin, 999999);
    EXPECT_EQ(f.m_WindMax, -999999);
    EXPECT_EQ(f.m_ManualReached, 0);
    EXPECT_FALSE(f.m_Manual || f.m_GValid || f.m_NotLanded);
    EXPECT_EQ(f.GetLandingFix(), nullptr);
    EXPECT_TRUE(f.IsLandingUnknown(false, 0));
}

TEST_F(FlightTest, ManualLandedOutFileGivesAnEndFixInTheEventsZone)
{
    const auto path = File("1.flt", "LO 3 345678 5123456\r\n");
    Flight f;
    f.Append(Fix(0, 0, 0, 1000));
    // A landing already found in the track, set here to prove that the one from the file takes
    // precedence.
    f.m_LandingFix = f.GetHead();
    ASSERT_TRUE(f.ReadManualFile(path, 32));
    EXPECT_TRUE(f.m_Manual);
    EXPECT_TRUE(f.m_GValid);
    EXPECT_EQ(f.m_ManualReached, 3);
    TrackPoint* end = f.GetLandingFix();
    ASSERT_NE(end, nullptr);
    EXPECT_NE(end, f.m_LandingFix);  // the manual landing wins over a detected one
    // The file gives no time for a landing out, so the end fix carries this fixed date instead.
    EXPECT_EQ(end->GetTime(), COleDateTime(2000, 1, 1, 0, 0, 0));
    EXPECT_TRUE(end->m_Break);
    const UTMGridRef back = InZone32(end->GetPosition());
    EXPECT_NEAR(back.x, 345678, 0.01);
    EXPECT_NEAR(back.y, 5123456, 0.01);
    // The end fix is held apart from the track: the count is still that of the one fix appended
    // above.
    EXPECT_EQ(f.GetCount(), 1);
    // The thread's own UTM zone is untouched.
    EXPECT_EQ(UTMGridRef::GetZone(), 30);
}

TEST_F(FlightTest, ManualGoalFileGivesTheTwoTimes)
{
    Flight f;
    ASSERT_TRUE(f.ReadManualFile(File("2.flt", "GOAL 12:01:00 13:30:00\r\n"), 32));
    EXPECT_EQ(f.m_ManualReached, Flight::kManualGoal);
    // The first time is the start of the speed section, the second its end.
    EXPECT_EQ(f.m_ManualSSTime.Format("%H:%M:%S"), "12:01:00");
    EXPECT_EQ(f.m_ManualESTime.Format("%H:%M:%S"), "13:30:00");
    // A pilot in goal has no landing place in the file, so no end fix is made up.
    EXPECT_EQ(f.GetLandingFix(), nullptr);
}

TEST_F(FlightTest, UnrecognisedManualFileIsRefusedSoTheTrackIsReadInstead)
{
    // In turn: an empty file, the beginning of a track log, a word where a number belongs, an
    // unreadable time, and the keyword in lower case. Each must leave the flight as new, because
    // the caller goes on to read the track into it.
    for (const std::string bytes : {"", "HFDTE010101\r\nB1200", "LO x 1 2\r\n", "GOAL noon\r\n", "lo 3 1 2"}) {
        SCOPED_TRACE(bytes);
        Flight f;
        EXPECT_FALSE(f.ReadManualFile(File("3.flt", bytes), 32));
        EXPECT_FALSE(f.m_Manual);
        EXPECT_FALSE(f.m_GValid);
        EXPECT_EQ(f.m_FinishFix, nullptr);
    }
    // A file that doesn't exist gives false as well, not an exception.
    Flight f;
    EXPECT_FALSE(f.ReadManualFile((m_dir / "missing.flt").string(), 32));
}

TEST_F(FlightTest, TrackTextFileKeepsPlausibleFixesAndMarks)
{
    const auto path = File("1.trk",
                           "T 03/07/16 11:59:00 345000.0 5123000.0 900 0\r\n"  // before the earliest time
                           "T 03/07/16 12:00:00 1 0 0 0\r\n"                   // placeholder
                           "T 03/07/16 12:00:00 345000.0 5123000.0 1000 0\r\n"
                           "T 03/07/16 12:00:01 495000.0 5123000.0 1001 0\r\n"  // 150 km in 1 s
                           "T 03/07/16 12:00:05 345050.0 5123000.0 1005 0\r\n"  // measured from the jump
                           "T 03/07/16 12:00:10 345100.0 5123000.0 1010 1\r\n"
                           "T 03/07/16 12:00:10 345150.0 5123000.0 1011 0\r\n"  // no time step
                           "T 03/07/16 12:00:05 345150.0 5123000.0 1012 0\r\n"  // backwards
                           "T 03/07/16 12:00:20 -5.0 5123000.0 1020 0\r\n"      // out of range
                           "T 03/07/16 12:00:20 345200.0 5123000.0 nonsense 0\r\n"
                           "L 03/07/16 12:00:30 345300.0 5123000.0 1030 0\r\n"
                           "T 03/07/16 12:00:40 345400.0 5123000.0 1040 0\r\n"
                           "D 03/07/16 12:00:50 345500.0 5123000.0 1050 0\r\n"
                           "E\r\n");
    Flight f;
    // The earliest time is inclusive: the fix at exactly 12:00:00 is kept, the one at 11:59:00 is
    // not.
    ASSERT_TRUE(f.ReadTrackFile(path, COleDateTime(2016, 7, 3, 12, 0, 0), 32));
    EXPECT_TRUE(f.m_GValid);
    // Five of the thirteen records survive. A rejected jump still becomes the point from which the
    // next fix is measured, so 1005 falls with 1001, and 1010 is kept because it lies only 50 m
    // and 5 s from 1005.
    EXPECT_EQ(Seconds(f), (std::vector<int>{1000, 1010, 1030, 1040, 1050}));
    const TrackPoint* second = f.GetHead()->GetNext();
    // The last column of the 1010 record is 1, which marks a break in the track.
    EXPECT_TRUE(second->m_Break);
    EXPECT_TRUE(second->GetNext()->IsFinish());
    // The L record sets the finish flag on its own fix, 1030, while the finish pointer goes to the
    // fix after it, 1040.
    EXPECT_EQ(f.m_FinishFix, second->GetNext()->GetNext());
    EXPECT_TRUE(f.GetTail()->m_Deleted && f.GetTail()->m_Event);
    EXPECT_EQ(f.GetHead()->GetTime(), COleDateTime(2016, 7, 3, 12, 0, 0));
    EXPECT_NEAR(InZone32(f.GetHead()->GetPosition()).x, 345000.0, 0.01);
    EXPECT_EQ(f.FirstTrackFix(), f.GetHead());
    // The deleted fix 1050 stays in the list as its tail but isn't the last fix of the track.
    EXPECT_EQ(f.LastTrackFix()->GetGPSAltitude(), 1040);
}

TEST_F(FlightTest, TrackTextFileThatEndsEarlyAnswersFalseButKeepsItsFixes)
{
    const std::string good = "T 03/07/16 12:00:00 345000.0 5123000.0 1000 0\r\n";
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"no end record", good},
        {"cut inside a record", good + "T 03/07/16 12:00"},
        {"line without end", good + "T 03/07/16 12:00:10 345000.0 5123000.0 1000 0"},
        {"over-long line",
         good + "T 03/07/16 12:00:10 345000.0 5123000.0 1000 0" + std::string(200, ' ') + "\r\nE\r\n"},
    };
    // In all four cases the first record is complete and its fix is kept. The flight isn't marked
    // valid, so a caller can tell a cut-off file from a finished one that ends with E.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Flight f;
        // The earliest time is midnight here, so the false answer can't come from the time filter.
        EXPECT_FALSE(f.ReadTrackFile(File("2.trk", c.bytes), COleDateTime(2016, 7, 3, 0, 0, 0), 32));
        EXPECT_EQ(f.GetCount(), 1);
        EXPECT_FALSE(f.m_GValid);
    }
    Flight f;
    EXPECT_FALSE(f.ReadTrackFile((m_dir / "missing.trk").string(), COleDateTime(), 32));
}

// Found in a bulk-import folder: a FIFO would block the open for ever, /dev/zero fill memory.
TEST_F(FlightTest, ManualAndTrackFilesRefuseWhatIsNoSuchFileBeforeReadingIt)
{
    const struct {
        const char* extension;
        const char* what;
        std::int64_t limit;
        // The limits are 65536 and 67108864 bytes; the text is the form in which the error message
        // names them.
        const char* limitText;
    } readers[] = {{".flt", "Manual flight read", 64 << 10, "64 kB"}, {".trk", "Track read", 64 << 20, "64 MB"}};
    for (const auto& reader : readers) {
        // Adding 1 to the extension skips its dot, giving separate folders flt and trk.
        const std::filesystem::path folder = m_dir / (reader.extension + 1);
        std::filesystem::create_directory(folder);
        for (const RefusedFile& refused : MakeRefusedFiles(folder, reader.extension, reader.limit, reader.limitText)) {
            Flight f;
            try {
                // The conversion to std::string makes this compare characters; two char pointers
                // would be compared by address.
                if (reader.extension == std::string(".flt"))
                    f.ReadManualFile(refused.path, 32);
                else
                    f.ReadTrackFile(refused.path, COleDateTime(), 32);
                // Reached only if the reader returned normally, which is the failure looked for.
                ADD_FAILURE() << refused.kind << " " << reader.extension << " read";
            } catch (const FileException& e) {
                EXPECT_EQ(e.Message(), std::string(reader.what) + ": " + refused.error) << refused.kind;
            }
        }
    }
}

TEST_F(FlightTest, EndAltitudesAndAdjustment)
{
    Flight f = Track({0, 10, 20});
    // Differs from the tail's GPS altitude of 20, so the two raises differ too: 100 - 20 = 80 and
    // 100 - 15 = 85.
    f.GetTail()->m_BaroAltitude = 15;
    f.SetEndAltitudes(nullptr, 100, false);
    EXPECT_EQ(f.m_EndGPSAltitude, 20);
    EXPECT_EQ(f.m_EndBaroAltitude, 15);
    // The adjustment is derived: the recorded altitudes change only inside a raised scope,
    // so validating a flight again does not raise it twice.
    for (int pass = 0; pass < 2; ++pass) {
        f.SetEndAltitudes(nullptr, 100, true);
        EXPECT_EQ(Seconds(f), (std::vector<int>{0, 10, 20}));
        {
            // The raise lasts until the closing brace. Leaving the block must bring back the
            // recorded altitudes, which the check after it and the second pass rely on.
            const Flight::RaisedAltitudes raised(f);
            EXPECT_EQ(Seconds(f), (std::vector<int>{80, 90, 100}));
            EXPECT_EQ(f.GetTail()->m_BaroAltitude, 100);
            EXPECT_EQ(f.GetHead()->m_BaroAltitude, 85);
        }
        EXPECT_EQ(f.GetTail()->m_BaroAltitude, 15);
    }

    const Point point(Place(0, 0), 700, At(0));
    f.m_Manual = true;
    f.SetEndAltitudes(&point, 0, true);
    // For a manual flight the end altitude comes from the point, 700, instead of the tail's 20.
    EXPECT_EQ(f.m_EndGPSAltitude, 700);
    EXPECT_EQ(f.m_GPSRaise, 0);  // already at the reference
}

TEST_F(FlightTest, ValidationHelpers)
{
    Flight f = Track({0, 10, 75, 80});
    // The search starts at the fix of 10 s and stops at the one after the gap, 75 s; the length,
    // 75 - 10 = 65, is kept in m_MaxGap.
    EXPECT_EQ(f.NextFixWithGap(f.GetHead()->GetNext())->GetGPSAltitude(), 75);
    EXPECT_EQ(f.m_MaxGap, 65);
    EXPECT_TRUE(f.IsLandingUnknown(false, 0));
    f.m_LandingFix = f.GetTail();
    // The landing fix is now set, and the 65 s gap is longer than the 60 passed. Only the first
    // argument differs between these two calls, and it decides whether the landing counts as
    // unknown.
    EXPECT_FALSE(f.IsLandingUnknown(false, 60));
    EXPECT_TRUE(f.IsLandingUnknown(true, 60));

    f.m_AltSelector = AltitudeSource::kGps;
    f.m_GoalRemain = 500;
    f.RecordOpenDistance(f.GetHead(), 1000);
    // A shorter distance leaves the best fix alone but still moves the last fix on, along with its
    // altitude and distance to goal.
    f.RecordOpenDistance(f.GetTail(), 900);
    EXPECT_EQ(f.m_BestFix, f.GetHead());
    EXPECT_EQ(f.m_BestOpenDistance, 1000);
    EXPECT_EQ(f.m_LastFix, f.GetTail());
    // 80 is the GPS altitude of the last fix recorded, as chosen by m_AltSelector above.
    EXPECT_EQ(f.m_StopAltitude, 80);
    EXPECT_EQ(f.m_LastGoalRemain, 500);

    PointList task;
    task.Append(std::make_unique<Point>(Place(0, 0), 30, At(0)));
    f.m_StopGlide = 4;
    // The stop altitude of 80 less the 30 of the task's point.
    EXPECT_EQ(f.GetStopHeight(task), 50);
    // Height times glide ratio, 50 * 4 = 200.
    EXPECT_EQ(f.GetAltitudeBonus(task), 200);
    f.m_StopAltitude = 20;
    // 20 is below the point's 30; the bonus stops at zero where the plain product would be -40.
    EXPECT_EQ(f.GetAltitudeBonus(task), 0);

    f.SetLeadOutSteps(std::vector<int>(500, 7));  // more results than the old table held
    EXPECT_EQ(f.GetLeadOutSteps().size(), 500u);
    // The cursor stands one past the last step, at the number of steps stored.
    EXPECT_EQ(f.m_LeadOutCursor, 500);
}

TEST_F(FlightTest, MergeRefusesOverlapUnlessForced)
{
    Flight f = Track({100, 110, 120});
    // 115 lies between the first and last fix of the other flight, which is enough for the overlap
    // to be refused.
    Flight other = Track({115, 200});
    std::string message;
    EXPECT_FALSE(f.Merge(other, false, message));
    EXPECT_EQ(message, "The two tracks to be joined are overlapping.");
    // A refused merge must leave both flights untouched, because the caller can repeat it with
    // force, as happens next.
    EXPECT_EQ(f.GetCount(), 3);
    EXPECT_EQ(other.GetCount(), 2);
    EXPECT_TRUE(f.Merge(other, true, message));
    EXPECT_EQ(Seconds(f), (std::vector<int>{100, 110, 120, 200}));
    // Only fixes that were used move over. 115 falls in a step of 10 s, too short to be filled,
    // and stays with its old flight.
    EXPECT_EQ(Seconds(other), (std::vector<int>{115}));
}

TEST_F(FlightTest, MergePrependsOnlyARunOfAtLeastAMinute)
{
    // 30 minutes ending 10 minutes before this flight begins.
    Flight f = Track({3000, 3010});
    Flight other = Track(Range(0, 1800, 600));
    std::string message;
    ASSERT_TRUE(f.Merge(other, false, message));
    EXPECT_EQ(Seconds(f), (std::vector<int>{0, 600, 1200, 1800, 3000, 3010}));
    // All four fixes moved across, so the source is empty afterwards.
    EXPECT_TRUE(other.IsEmpty());
    EXPECT_EQ(message, "The two tracks were successfully merged:\r\n\r\nPrepended 12:00:00 - 12:30:00 before 12:50:00");

    Flight g = Track({3000, 3010});
    // The run from 2000 to 2045 lasts 45 s, short of the minute that prepending asks for.
    Flight brief = Track({2000, 2045});
    // Still true although nothing was moved: the result says that the merge was permitted, and the
    // message has no entries after its heading.
    ASSERT_TRUE(g.Merge(brief, false, message));
    EXPECT_EQ(Seconds(g), (std::vector<int>{3000, 3010}));
    EXPECT_EQ(Seconds(brief), (std::vector<int>{2000, 2045}));
    EXPECT_EQ(message, "The two tracks were successfully merged:\r\n");
}

TEST_F(FlightTest, MergeFillsGapsOfAMinuteOrMoreAndAppends)
{
    // Gaps of 60 s (filled) and 59 s (not a gap), then the other's tail is appended.
    Flight f = Track({0, 60, 119});
    Flight other = Track({20, 40, 90, 130, 140});
    std::string message;
    // Forced, because the two tracks overlap in time.
    ASSERT_TRUE(f.Merge(other, true, message));
    // 20 and 40 go into the 60 s gap, while 90 stays out of the 59 s one. The appended run 130 to
    // 140 lasts just 10 s, so the one-minute minimum for prepending doesn't apply at the end.
    EXPECT_EQ(Seconds(f), (std::vector<int>{0, 20, 40, 60, 119, 130, 140}));
    EXPECT_EQ(Seconds(other), (std::vector<int>{90}));
    EXPECT_EQ(message, "The two tracks were successfully merged:\r\n"
                       "\r\nInserted 12:00:20 - 12:00:40 between 12:00:00 - 12:01:00"
                       "\r\nAppended 12:02:10 - 12:02:20 after 12:01:59");
}

TEST_F(FlightTest, CopyFromTakesTheFixesAndTheManualLanding)
{
    Flight manual;
    // There is no line end after the record here, and the file is accepted all the same.
    ASSERT_TRUE(manual.ReadManualFile(File("4.flt", "LO 1 345678 5123456"), 32));
    manual.Append(Fix(0, 0, 0, 5));
    // Points into the list about to be moved; after the copy it must point to the same fix as head
    // of the new list.
    manual.m_BeginFix = manual.GetHead();
    Flight f = Track({1, 2});
    f.m_LandingFix = f.GetHead();
    f.CopyFrom(manual);
    EXPECT_TRUE(manual.IsEmpty());
    EXPECT_EQ(Seconds(f), (std::vector<int>{5}));
    EXPECT_EQ(f.m_BeginFix, f.GetHead());
    // It pointed to a fix of the track that has been replaced, so keeping it would leave a pointer
    // to a fix the flight no longer holds.
    EXPECT_EQ(f.m_LandingFix, nullptr);
    ASSERT_NE(f.m_FinishFix, nullptr);
    EXPECT_NE(f.m_FinishFix, manual.m_FinishFix);  // each flight frees its own
}
