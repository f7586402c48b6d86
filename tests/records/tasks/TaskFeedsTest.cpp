// The task feed files on a real FTP server, through the document's live folder.
#include <cstdlib>
#include <fstream>

#include "aerotally/records/tasks/CDBTask.h"
#include "aerotally/records/tasks/TaskCommandHost.h"
#include "doc/UploadFixture.h"
#include "records/TaskCourse.h"

namespace {

// The document's live folder as the SMS server and the live tracker hand it on.
class DocumentFeeds : public TaskCommandHost {
public:
    explicit DocumentFeeds(CAerotallyDoc& document) : m_document(document) {}
    bool WriteAscii(std::string_view text, std::string_view name) override { return m_document.WriteAscii(text, name); }
    bool WriteLiveKml(const KmlDoc& kml, std::string_view name) override { return m_document.WriteLiveKml(kml, name); }
    // CmdTask runs here with no explorer to notify.
    ExplorerLink* GetExplorer() const override { return nullptr; }

private:
    CAerotallyDoc& m_document;
};

class TaskFeedsTest : public UploadTest {
protected:
    void SetUp() override
    {
        // Has to come first, as the lines below already need the document's database.
        OpenConnected();
        AddEventWithCourse(*doc.GetDatabase());
        doc.GetDatabase()->Execute("update tblCompetition set comWebRoot='http://example.org/live'");
    }
    std::string Tsk(const std::string& text) { return CDBTask(doc.GetDatabase()).CmdTask(feeds, text, nullptr); }
    std::string Live(const std::string& name) const { return ReadFileBytes(Remote("live/" + name)); }
    // The live files in the order they were moved to their names.
    std::vector<std::string> Published() const
    {
        std::ifstream log(CommandLog());
        std::vector<std::string> names;
        for (std::string line; std::getline(log, line);) {
            // The file name begins six characters after this position, and the line ends in the
            // four of " 250". So "RNTO /live/feed_upd.json 250" gives feed_upd.json.
            const size_t folder = line.find("/live/");
            // Each file is moved from its temporary "_" name.
            if (line.rfind("RNTO ", 0) == 0 && line.ends_with(" 250") && folder != std::string::npos &&
                line.compare(folder + 6, 1, "_") != 0)
                names.push_back(line.substr(folder + 6, line.size() - 4 - folder - 6));
        }
        return names;
    }

    DocumentFeeds feeds{doc};
};

TEST_F(TaskFeedsTest, TaskCommandPublishesTheFiveFeedsInOrder)
{
    ASSERT_EQ(Tsk(std::string("T1 ") + kRaceText).substr(0, 13), "Task created.");
    // The server logs a command after its reply.
    EXPECT_TRUE(Await([&] { return Published().size() >= 6; }));
    // index.htm heads the list although it is not one of the five feeds, hence the 6 in the wait
    // above.
    EXPECT_EQ(Published(), (std::vector<std::string>{"index.htm", "feed_task.json", "feed_task.kmz", "feed_live.kmz",
                                                     "live.kmz", "feed_upd.json"}));

    // A KMZ archive whose first entry is the document.
    const std::string archive = Live("feed_task.kmz");
    // A ZIP local file header takes 30 bytes and the name doc.kml another 7, which makes 37. The
    // low byte of the name's length is at offset 26.
    ASSERT_GT(archive.size(), 37u);
    EXPECT_EQ(archive.substr(0, 4), std::string("PK\x03\x04", 4));
    EXPECT_EQ(archive.substr(30, static_cast<unsigned char>(archive[26])), "doc.kml");

    // True UTC seconds, although the event is two hours east of UTC.
    EXPECT_EQ(Live("feed_upd.json"), text::Format("[%d,0]\r\n", static_cast<int>(clock.Now())));
}

TEST_F(TaskFeedsTest, JsonDescriptionHoldsTheTimesAndParsesWithEscapedNames)
{
    Tsk("T\"1 race wo1100 wc1300 so1200 tc1900 sf1200 sl1245 cs@5.+10 lau sss.ss.r5k tp1.r1k goa.r400");
    const std::string json = Live("feed_task.json");
    // The end of the expected text is taken from the file itself, from just after the "],[" that
    // closes the times. The comparison therefore covers the list of times and leaves out what
    // follows it.
    EXPECT_EQ(json.substr(json.find(",[\r\n")),
              ",[\r\n[\"wo\",\"11:00\"],[\"wc\",\"13:00\"],[\"so\",\"12:00\"],[\"tc\",\"19:00\"],[\"sf\",\"12:00\"],"
              "[\"sl\",\"12:45\"],[\"cs\",\"@5;+10\"]\r\n],[\r\n" +
                  json.substr(json.find("],[\r\n") + 5));
    EXPECT_NE(json.find("\"T\\\"1\",\"race\""), std::string::npos);
    // Parsing with Python covers the whole file, including the quote in the task name: json.load
    // raises an error on malformed text, and the exit status is then not 0.
    const std::string check = "/usr/bin/python3 -c 'import json, sys; json.load(open(sys.argv[1]))' " +
                              Remote("live/feed_task.json").string();
    EXPECT_EQ(std::system(check.c_str()), 0);
}

TEST_F(TaskFeedsTest, PlainLinksStillNameTheArchives)
{
    Tsk(std::string("T1 ") + kRaceText);
    CDBTask task(doc.GetDatabase());
    task.OpenOne(1);
    // The last argument asks for plain KML files as well. The links in live.kml still point to the
    // .kmz archives.
    EXPECT_NE(task.WriteLiveFeeds(feeds, "http://example.org/live", true), 0);
    const std::string links = Live("live.kml");
    EXPECT_NE(links.find("<name>Live Tracking</name>"), std::string::npos);
    EXPECT_NE(links.find("http://example.org/live/feed_task.kmz"), std::string::npos);
    EXPECT_NE(links.find("http://example.org/live/feed_live.kmz"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(Remote("live/feed_task.kml")));
}

// A headed task yields no feeds: WriteLiveFeeds returns 0, where the race above gives another
// value, and the index page stays the one file published.
TEST_F(TaskFeedsTest, HeadedDistanceWritesNothing)
{
    ASSERT_EQ(Tsk("H1 head wo1100 wc1300 tc1900 lau tp1"), "Task not correctly set up. ");
    CDBTask task(doc.GetDatabase());
    task.OpenOne(1);
    EXPECT_EQ(task.WriteLiveFeeds(feeds, "http://example.org/live", false), 0);
    EXPECT_EQ(Published(), std::vector<std::string>{"index.htm"});
}

}  // namespace
