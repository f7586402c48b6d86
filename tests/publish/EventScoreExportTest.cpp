// The event's score export: the CIVL questions before it, the basic CSV file of method 1 and
// summing 1 (read back with Python's csv module), CIVL names from a register served on
// 127.0.0.1, and the choice of file kind by extension.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "OverallFixture.h"
#include "aerotally/publish/EventScoreExport.h"
#include "aerotally/store/CompetitionFolder.h"
#include "file/FileChooser.h"
#include "support/PassedResults.h"
#include "support/TempDir.h"
#include "support/TestServer.h"

namespace {

// Each row of a CSV file as Python's csv module reads it: its field count and first field.
std::string ReadCsvRows(const std::filesystem::path& path)
{
    const std::string command = "/usr/bin/python3 -c 'import csv, sys\n"
                                "for row in csv.reader(open(sys.argv[1], newline=\"\", encoding=\"utf-8\")):\n"
                                "    print(\"%d:%s\" % (len(row), row[0] if row else \"\"))' '" +
                                path.string() + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string out;
    char buffer[256];
    while (pipe != nullptr && fgets(buffer, sizeof buffer, pipe.get()) != nullptr)
        out += buffer;
    return out;
}

// The overall fixture's event 1 (tasks 1 and 2) with the first pilot named "Smith, John".
// Pilot 1 has CIVL id 4711, pilot 2 id 999 and a quote in the sponsor; the others have none.
class EventScoreExportTest : public OverallFixture {
protected:
    EventScoreExportTest()
    {
        folder.SetFromDatabasePath(file.Path().string());
        Exec("update tblPilot set pilFirstName='Smith,', pilLastName='John', pilCivlId=4711, pilFaiCard=1 "
             "where pilPk=1");
        Exec("update tblPilot set pilCivlId=999, pilSponsor='Air \"Best\"' where pilPk=2");
        Register();
    }

    std::string WriteCsv(bool civlNames)
    {
        services.prompt.Answer(civlNames ? PromptAnswer::Yes : PromptAnswer::No);
        EXPECT_TRUE(exporter.WriteBasicCsv(csv.string()));
        return ReadFile(csv);
    }

    CompetitionFolder folder;
    EventScoreExport exporter{*db, folder, PassEvent(*db, 1)};
    TempDir out;
    std::filesystem::path csv = out.Path() / "scores.csv";
};

TEST_F(EventScoreExportTest, TheBasicFileListsThePilotsWithPointsInStandingOrder)
{
    const std::string text = WriteCsv(false);
    EXPECT_TRUE(text.starts_with("Num of tasks = 2\r\n\r\n\r\n\r\n\r\n\"Name\",\"NAT\",\"Score\",\"Female\","
                                 "\"Birthday\",\"Valid FAI licence\",\"Glider\",\"Sponsor\",\"CIVL ID\"\r\n"))
        << text;
    // The name as one field, quoted as needed; the others as they come (no glider: empty).
    EXPECT_NE(text.find("\r\n\"Smith, John\",\"AUT\",800,1,,1,\"\",\"\",4711\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\nEsther Pilot,\"AUT\",600,1,,0,\"\",\"Air \"Best\"\",999\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\n\"<i>Ann & \"\"Co\"\"</i>\",\""), std::string::npos) << text;
    // Dan has no points: no line.
    EXPECT_EQ(ReadCsvRows(csv), "1:Num of tasks = 2\n0:\n0:\n0:\n0:\n9:Name\n9:Smith, John\n9:<i>Ann & \"Co\"</i>\n"
                                "9:Esther Pilot\n9:Louis Pilot\n9:Ada Pilot\n");
    EXPECT_EQ(services.prompt.Texts().back(),
              "There were some possible problems:"
              "\r\n- 0106. <i>Ann & \"Co\"</i>: No CIVL ID\r\n- 0106. <i>Ann & \"Co\"</i>: '\"' in pilot name"
              "\r\n- 0102. Esther Pilot: '\"' in sponsor"
              "\r\n- 0103. Louis Pilot: No CIVL ID\r\n- 0104. Ada Pilot: No CIVL ID");
}

TEST_F(EventScoreExportTest, PilotsTheMethodFiltersOutAreLeftOut)
{
    Exec("update tblScoring set scrFilter=1, scrSex=2 where scrPk=1");
    WriteCsv(false);
    EXPECT_EQ(ReadCsvRows(csv), "1:Num of tasks = 2\n0:\n0:\n0:\n0:\n9:Name\n9:Smith, John\n9:Esther Pilot\n"
                                "9:Ada Pilot\n");
}

TEST_F(EventScoreExportTest, CivlNamesReplaceTheStoredOnesWhereTheRegisterKnowsThePilot)
{
    TempDir replies;
    TestServer server{"http_server.py", {replies.Path().string()}};
    ASSERT_NE(server.Port(), 0);
    services.profile.WriteString(CDBPilot::kCivlSection, CDBPilot::kCivlServerEntry, server.Address());
    // The register answers every id with the page of 4711.
    std::ofstream(replies.Path() / "FL.aspx", std::ios::binary)
        << "<i>CIVL ID</i></td><td class='table' >4711</td><i>Name</i></td><td class='table' >Min-ji Kim</td>"
           "<i>Gender</i></td><td class='table' >F</td>"
           "<i>Nationality</i></td><td class='table' >Korea (Republic of) (KOR)</td>";

    const std::string text = WriteCsv(true);
    EXPECT_NE(text.find("\r\nMin-ji Kim,\"KOR\",800,1,,1,\"\",\"\",4711\r\n"), std::string::npos) << text;
    // Id 999 is not on the page it gets: the stored name stands, and the problem is listed.
    EXPECT_NE(text.find("\r\nEsther Pilot,\"AUT\",600,1,"), std::string::npos) << text;
    EXPECT_NE(services.prompt.Texts().back().find("\r\n- 0102. Esther Pilot: Cannot find CIVL name"),
              std::string::npos);
}

TEST_F(EventScoreExportTest, UnverifiedAndMissingCivlIdsAreAskedAbout)
{
    int checks = 0;
    bool checkResult = true;
    const auto verifyAll = [&] {
        ++checks;
        return checkResult;
    };
    // Every pilot verified and with an id: no question, no check.
    Exec("update tblPilot set pilCivlOK=1, pilCivlId=pilPk + 1000");
    EXPECT_TRUE(exporter.ConfirmCivlIds(verifyAll));
    EXPECT_TRUE(services.prompt.Texts().empty());
    EXPECT_EQ(checks, 0);

    Exec("update tblPilot set pilCivlOK=0 where pilPk=2");
    services.prompt.Answer(PromptAnswer::Cancel);
    EXPECT_FALSE(exporter.ConfirmCivlIds(verifyAll));
    EXPECT_EQ(checks, 0);
    EXPECT_EQ(services.prompt.Texts().back(), "There are 1 pilots with unverified CIVL IDs.\r\n\r\nVerify them now?");
    // A check that does not pass ends the export; one that passes goes on.
    services.prompt.Answer(PromptAnswer::Ok);
    checkResult = false;
    EXPECT_FALSE(exporter.ConfirmCivlIds(verifyAll));
    services.prompt.Answer(PromptAnswer::Ok);
    checkResult = true;
    EXPECT_TRUE(exporter.ConfirmCivlIds(verifyAll));
    EXPECT_EQ(checks, 2);

    Exec("update tblPilot set pilCivlOK=1");
    Exec("update tblPilot set pilCivlId=0 where pilPk in (3, 4)");
    services.prompt.Clear();
    services.prompt.Answer(PromptAnswer::Cancel);
    EXPECT_FALSE(exporter.ConfirmCivlIds(verifyAll));
    EXPECT_EQ(services.prompt.Texts(), std::vector<std::string>{"There are 2 pilots with no CIVL IDs."});
}

TEST_F(EventScoreExportTest, TheChosenExtensionSaysWhatIsWritten)
{
    ScriptedFileChooser chooser;
    ServiceScope<FileChooser> chooserScope{chooser};
    chooser.Answer((out.Path() / "event.XML").string());
    const auto path = exporter.ChooseFile();
    ASSERT_TRUE(path);
    EXPECT_EQ(chooser.Titles(), std::vector<std::string>{"Save Event Scores"});
    EXPECT_TRUE(exporter.Write(*path));
    EXPECT_NE(ReadFile(*path).find("<Aerotally version="), std::string::npos);

    EXPECT_FALSE(exporter.Write((out.Path() / "event.txt").string()));
    EXPECT_FALSE(std::filesystem::exists(out.Path() / "event.txt"));

    // A file that cannot be made is reported.
    const std::string missing = (out.Path() / "gone" / "event.csv").string();
    services.prompt.Answer(PromptAnswer::No);
    EXPECT_FALSE(exporter.Write(missing));
    EXPECT_EQ(services.prompt.Texts().back(), "Couldn't open output file '" + missing + "'");
}

}  // namespace
