/*
 * Checks reading and writing of track files in IGC, GPX and KML form, using small files written
 * into a temporary folder. The reader is chosen by extension, and what it reads ends up as a
 * linked list of fixes in the object's flight, which the tests collect and compare. Writing is
 * tested on a flight owned by the test, in modes that keep, replace or append to an existing file.
 * Expected failures come in two forms, a false result or a FileException, and the tests pin down
 * which one applies.
 */
#include "gps/IGCFile.h"

#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "file/Log.h"
#include "support/FileSizeLimit.h"
#include "support/RefusedFiles.h"
#include "support/TempDir.h"

namespace {

// The log goes into the same temporary folder, so m_dir has to be declared before m_log, which
// takes its path.
class TrackFileTest : public testing::Test {
protected:
    std::string Write(const std::string& name, const std::string& bytes)
    {
        WriteFileBytes(m_dir / name, bytes);
        return (m_dir / name).string();
    }
    // Walks the flight's list from the head. The pointers still belong to the driver, so they are
    // valid only as long as it keeps its flight, and a call on a temporary object would leave them
    // dangling.
    static std::vector<const TrackPoint*> Fixes(const GPS& driver)
    {
        std::vector<const TrackPoint*> fixes;
        for (auto* p = static_cast<const TrackPoint*>(driver.GetFlight().GetHead()); p != nullptr; p = p->GetNext())
            fixes.push_back(p);
        return fixes;
    }

    TempDir m_dir;
    programlog::FolderScope m_log{m_dir.Path()};
};

// The second argument lands after the first track, which lets a test add a further track.
std::string Gpx(const std::string& points, const std::string& more = {})
{
    return "<?xml version=\"1.0\"?><gpx version=\"1.1\"><trk><trkseg>" + points + "</trkseg></trk>" + more + "</gpx>";
}

// A null argument leaves the whole element out, which is how the tests build points with no time
// or no altitude.
std::string Point(const char* time, const char* ele = nullptr)
{
    std::string p = "<trkpt lat=\"46.5\" lon=\"7.25\">";
    if (ele != nullptr)
        p += std::string("<ele>") + ele + "</ele>";
    if (time != nullptr)
        p += std::string("<time>") + time + "</time>";
    return p + "</trkpt>";
}

TEST_F(TrackFileTest, ChoosesTheReaderByExtension)
{
    // The date line says 10 October 2023. The B record holds 12:00:00, 46 degrees north, 7 degrees
    // east, pressure altitude 100 and GPS altitude 200.
    const std::string igc = "HFDTE101023\r\nB1200004600000N00700000EA0010000200\r\n";
    EXPECT_TRUE(IGCFile(Write("A.IGC", igc)).Load());
    // Only the last extension counts, so the same content is refused under .bak, while upper case
    // .IGC above is accepted.
    EXPECT_FALSE(IGCFile(Write("a.igc.bak", igc)).Load());
    // A missing file gives false and does not throw.
    EXPECT_FALSE(IGCFile((m_dir / "missing.igc").string()).Load());
}

TEST_F(TrackFileTest, RefusesWhatIsNoTrackFileBeforeReadingIt)
{
    const struct {
        const char* extension;
        const char* what;
    } readers[] = {{".igc", "IGC read"}, {".gpx", "GPX read"}, {".kml", "KML read"}};
    for (const auto& reader : readers) {
        // Adding 1 to the pointer skips the dot, so each reader gets a folder of its own, such as
        // "igc".
        const std::filesystem::path folder = m_dir / (reader.extension + 1);
        std::filesystem::create_directory(folder);
        // The limit 64 << 20 is 67108864 bytes, the 64 MB named in the message.
        for (const RefusedFile& refused : MakeRefusedFiles(folder, reader.extension, 64 << 20, "64 MB")) {
            try {
                IGCFile(refused.path).Load();
                // Reaching this line means Load returned instead of throwing, which is a failure
                // whatever it returned.
                ADD_FAILURE() << refused.kind << " " << reader.extension << " read";
            } catch (const FileException& e) {
                EXPECT_EQ(e.Message(), std::string(reader.what) + ": " + refused.error) << refused.kind;
            }
        }
    }
}

TEST_F(TrackFileTest, ReadsGpxTimesAndAltitudes)
{
    // Five points go into the first track: a whole second, a fraction, a zone offset, one without
    // a time and one with an unreadable time. The second track must not contribute.
    IGCFile file(
        Write("t.gpx", Gpx(Point("2023-10-10T12:00:00Z", "-0.5") + Point("2023-10-10T12:00:01.5Z", "0.4") +
                               Point("2023-10-10T14:00:02+02:00") + Point(nullptr, "7") + Point("yesterday", "7"),
                           "<trk><trkseg>" + Point("2023-10-10T13:00:00Z") + "</trkseg></trk>")));
    ASSERT_TRUE(file.Load());
    const auto fixes = Fixes(file);
    ASSERT_EQ(fixes.size(), 3u);  // the first track only; points without a usable time skipped
    // Altitudes become whole metres: -0.5 turns into -1 and 0.4 into 0.
    EXPECT_EQ(fixes[0]->GetGPSAltitude(), -1);
    EXPECT_EQ(fixes[1]->GetGPSAltitude(), 0);
    EXPECT_EQ(fixes[1]->m_Nanoseconds, 500000000);
    // 14:00:02 at two hours ahead of UTC is stored as 12:00:02 UTC.
    EXPECT_EQ(fixes[2]->GetTime(), COleDateTime(2023, 10, 10, 12, 0, 2));
    // A point without an altitude is kept and counts as 0.
    EXPECT_EQ(fixes[2]->GetGPSAltitude(), 0);
    // Positions are held in radians; the factor is 180 divided by pi.
    EXPECT_NEAR(fixes[0]->GetPosition().Lat() * 57.29577951308232, 46.5, 1e-12);
    // A file a pilot can edit is never authentic.
    EXPECT_FALSE(file.GetFlight().m_GValid);
    // The flag must also stay false on the flight that is handed over to a new owner.
    EXPECT_FALSE(file.TakeFlight()->m_GValid);

    // No points, no usable time, no track and no XML all give false, not an exception.
    for (const std::string& empty :
         {Gpx(""), Gpx(Point(nullptr)), std::string("<gpx><wpt/></gpx>"), std::string("not xml")})
        EXPECT_FALSE(IGCFile(Write("e.gpx", empty)).Load()) << empty;
}

TEST_F(TrackFileTest, ReadsFsKmlTracks)
{
    // The first placemark carries no track data, so the reader has to pass over it to find the
    // second.
    const auto kml = [](const char* seconds, const char* coordinates) {
        return std::string("<kml><Document><Folder>"
                           "<Placemark><name>other</name></Placemark>"
                           "<Placemark><Metadata type=\"track\"><FsInfo time_of_first_point=\"2023-10-10T12:00:00Z\">"
                           "<SecondsFromTimeOfFirstPoint>") +
               seconds + "</SecondsFromTimeOfFirstPoint></FsInfo></Metadata><LineString><coordinates>" + coordinates +
               "</coordinates></LineString></Placemark></Folder></Document></kml>";
    };
    // Blanks and line breaks both separate values. The third fix pairs offset 5 with the third
    // coordinate, giving 12:00:05, and its altitude 1002.7 is cut to 1002.
    IGCFile file(Write("t.kml", kml("0 1\n5", "7.1,46.1,1000 7.2,46.2,1001\n7.3,46.3,1002.7")));
    ASSERT_TRUE(file.Load());
    const auto fixes = Fixes(file);
    ASSERT_EQ(fixes.size(), 3u);
    EXPECT_EQ(fixes[2]->GetTime(), COleDateTime(2023, 10, 10, 12, 0, 5));
    EXPECT_EQ(fixes[2]->GetGPSAltitude(), 1002);
    EXPECT_FALSE(file.GetFlight().m_GValid);

    // Three times against four coordinates is an error, but the three pairs that match are kept in
    // the flight.
    IGCFile mismatched(Write("m.kml", kml("0 1 2", "7.1,46.1,1 7.2,46.2,1 7.3,46.3,1 7.4,46.4,1")));
    EXPECT_THROW(mismatched.Load(), FileException);
    EXPECT_EQ(Fixes(mismatched).size(), 3u);
    // A text that cannot be used as a time gives the zero date, not an exception.
    EXPECT_EQ(IGCFile::ParseIsoTime("2023-10-10 12:00"), COleDateTime(0.0));
}

TEST_F(TrackFileTest, WritesWithoutLosingFilesOrFlights)
{
    auto flight = std::make_unique<Flight>();
    flight->Append(
        std::make_unique<TrackPoint>(LatLong::FromDegrees(7.0, 46.0), 0, 1000, COleDateTime(2023, 10, 10, 12, 0, 0)));
    // Set to true here so that the false read back at the end cannot stem from the flight itself.
    flight->m_GValid = true;
    const std::string path = Write("old.igc", "old content");
    {
        IGCFile borrowed(path, *flight);
        // KeepExisting refuses to touch a file that is already there; only Replace may overwrite
        // it.
        EXPECT_FALSE(borrowed.WriteIgcFile(IGCFile::WriteMode::KeepExisting));
        EXPECT_EQ(ReadFileBytes(path), "old content");
        EXPECT_TRUE(borrowed.WriteIgcFile(IGCFile::WriteMode::Replace));
    }
    // The borrowed flight keeps its fixes.
    ASSERT_EQ(flight->GetCount(), 1);
    flight->Append(
        std::make_unique<TrackPoint>(LatLong::FromDegrees(7.0, 46.0), 0, 1000, COleDateTime(2023, 10, 10, 12, 0, 1)));
    IGCFile appender(path, *flight);
    // Passing the tail writes just that fix. Starting from the head would repeat the first one,
    // and the reader below expects two.
    ASSERT_TRUE(appender.WriteIgcFile(IGCFile::WriteMode::Append, static_cast<const TrackPoint*>(flight->GetTail())));
    IGCFile reader(path);
    ASSERT_TRUE(reader.Load());
    EXPECT_EQ(Fixes(reader).size(), 2u);
    EXPECT_FALSE(reader.GetFlight().m_GValid);  // fixes after the security record

    IGCFile kml(Write("line.kml", ""), *flight);
    kml.m_Pilot = "Ann";
    ASSERT_TRUE(kml.WriteKml());
    const std::string text = ReadFileBytes(m_dir / "line.kml");
    EXPECT_THAT(text, testing::HasSubstr("<name>Ann</name>"));
    // KML wants longitude before latitude, the same order as the arguments of FromDegrees.
    EXPECT_THAT(text, testing::HasSubstr("7.000000,46.000000,1000 7.000000,46.000000,1000 "));
}

TEST_F(TrackFileTest, AFailedWriteLeavesNoFileAndAnAppendMendsACutLine)
{
    // A B record takes at least 35 characters plus its line end, so 400 fixes need over 14000
    // bytes and cannot fit under the limit of 4096.
    Flight flight;
    for (int k = 0; k < 400; ++k)
        flight.Append(
            std::make_unique<TrackPoint>(LatLong::FromDegrees(7.0, 46.0 + k * 1e-4), 0, 1000,
                                         COleDateTime(2023, 10, 10, 12, 0, 0) + COleDateTimeSpan(0, 0, 0, k)));
    const std::string path = (m_dir / "t.igc").string();
    {
        // The limit has to end with this block, because the full write further down needs more
        // room.
        FileSizeLimit limit(4096);  // the disk fills in the middle of the track
        IGCFile writer(path, flight);
        EXPECT_FALSE(writer.WriteIgcFile(IGCFile::WriteMode::KeepExisting));
        EXPECT_EQ(writer.WriteError(), EFBIG);
        EXPECT_THAT(writer.GetLastError(), testing::HasSubstr("t.igc"));
    }
    // Searching for the name as a part also catches a temporary file whose name was built from it.
    for (const auto& entry : std::filesystem::directory_iterator(m_dir.Path()))
        EXPECT_EQ(entry.path().filename().string().find("t.igc"), std::string::npos) << entry.path();

    // A live track cut in the middle of its last line: the next append starts a fresh line.
    ASSERT_TRUE(IGCFile(path, flight).WriteIgcFile(IGCFile::WriteMode::KeepExisting));
    std::string text = ReadFileBytes(path);
    // Ten bytes take away the line end and the last characters before it.
    WriteFileBytes(path, text.substr(0, text.size() - 10));
    ASSERT_TRUE(IGCFile(path, flight)
                    .WriteIgcFile(IGCFile::WriteMode::Append, static_cast<const TrackPoint*>(flight.GetTail())));
    // The append writes the last fix again. The count stays at 400, so the cut remnant neither
    // adds a fix nor shows up as a problem.
    IGCFile reader(path);
    ASSERT_TRUE(reader.Load());
    EXPECT_TRUE(reader.GetProblems().empty());
    EXPECT_EQ(Fixes(reader).size(), 400u);
}

TEST_F(TrackFileTest, JoinsOnlyOneInstrumentsTracks)
{
    // The two files differ in the serial part of the A record and lie an hour apart, so only the
    // instrument can be the reason for refusal. The first flight must stay unchanged.
    const std::string a = "AXAT001\r\nHFDTE101023\r\nB1200004600000N00700000EA0010000200\r\n";
    const std::string b = "AXAT002\r\nHFDTE101023\r\nB1300004600000N00700000EA0010000200\r\n";
    IGCFile first(Write("a.igc", a));
    IGCFile second(Write("b.igc", b));
    ASSERT_TRUE(first.Load() && second.Load());
    std::string message;
    EXPECT_FALSE(first.Join(second, false, message));
    EXPECT_EQ(message, "The two tracks to be joined are not from the same instrument.");
    EXPECT_EQ(first.GetFlight().GetCount(), 1);
}

}  // namespace
