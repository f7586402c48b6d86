// The super-final workbooks: selection lists and nations table built from a competition and its
// super final (both files made from the template, their standings written directly), read back
// as XML.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include <tinyxml2.h>

#include "aerotally/db/SqliteDatabase.h"
#include "aerotally/publish/SuperFinal.h"
#include "aerotally/store/CompetitionFolder.h"
#include "file/FileChooser.h"
#include "support/CompetitionFile.h"
#include "support/RefusedFiles.h"
#include "support/TempDir.h"
#include "support/TemplateCopy.h"

namespace {

constexpr int kOverall = 1;  // the template's comOveralls
constexpr int kWomen = 2;    // the template's comWomens
constexpr int kAustria = 40, kFrance = 250, kGermany = 276, kItaly = 380;

// A competition file whose events have one task each, whose qualification sums sit in the task
// scoring of method 1, and whose overall rows (summing 1) are written as given.
struct StandingsFile {
    explicit StandingsFile(const std::filesystem::path& path)
    {
        CopyNewCompetitionFile(path);
        db = std::make_unique<SqliteDatabase>(path);
        Exec("insert into tblParams (gapPk) values (1);"
             "insert into tblScoring (scrPk, sumPk, scrName) values (2, 1, 'Women')");
    }

    template <typename... Args> void Exec(std::string_view format, const Args&... args)
    {
        db->ExecuteScript(text::Format(format, args...));
    }

    void AddEvent(int event, int sumQual, int devalue = 0, int devalueW = 0, int origin = kAustria)
    {
        Exec("insert into tblEvent (evtPk, oriPk, gapPk, evtDevalue, evtDevalueW) values (%d, %d, 1, %d, %d);"
             "insert into tblTask (tasPk, evtPk, gapPk, tasName) values (%d, %d, 1, 'T');"
             "insert into tblTaskScoring (tscPk, tasPk, scrPk, tscMaxAvail) values (%d, %d, 1, %d)",
             event, origin, devalue, devalueW, event, event, 1000 + event, event, sumQual);
    }
    // Pilot n has the competition number 100 + n.
    void AddPilot(int pilot, int onlineKey, int origin = kAustria)
    {
        Exec("insert into tblPilot (pilPk, pilEk, pilCompId, pilFirstName, pilLastName, oriPk, gliPk, harPk) "
             "values (%d, %d, %d, 'P%d', 'X', %d, 0, 0)",
             pilot, onlineKey, 100 + pilot, pilot, origin);
    }
    void Score(int event, int method, int pilot, double points)
    {
        const int result = event * 1000 + pilot;
        const int standing = CDBObject::MakeEscPk(event, method, 1);
        Exec("insert or ignore into tblResult (resPk, pilPk, tasPk, oriPk, gliPk, harPk) "
             "select %d, pilPk, %d, oriPk, 0, 0 from tblPilot where pilPk=%d;"
             "insert or ignore into tblPilotMap (pilPk, resPk) values (%d, %d);"
             "insert or ignore into tblEventScoring (escPk, evtPk, scrPk, sumPk) values (%d, %d, %d, 1);"
             "insert into tblOveralls (escPk, pilPk, ovrScore) values (%d, %d, %d)",
             result, event, pilot, pilot, result, standing, event, method, standing, pilot,
             static_cast<int>(std::lround(points * 1000)));
    }

    std::unique_ptr<SqliteDatabase> db;
};

struct Cell {
    std::string value;
    std::string style;
};
using Rows = std::vector<std::vector<Cell>>;

// The rows after the header of one worksheet.
Rows ReadSheet(const std::filesystem::path& path, const std::string& name)
{
    tinyxml2::XMLDocument doc;
    EXPECT_EQ(doc.LoadFile(path.c_str()), tinyxml2::XML_SUCCESS);
    Rows rows;
    const tinyxml2::XMLElement* root = doc.RootElement();
    for (const auto* sheet = root->FirstChildElement("Worksheet"); sheet;
         sheet = sheet->NextSiblingElement("Worksheet")) {
        if (name != sheet->Attribute("ss:Name"))
            continue;
        const auto* row = sheet->FirstChildElement("Table")->FirstChildElement("Row");
        for (row = row->NextSiblingElement("Row"); row; row = row->NextSiblingElement("Row")) {
            std::vector<Cell>& cells = rows.emplace_back();
            for (const auto* cell = row->FirstChildElement("Cell"); cell; cell = cell->NextSiblingElement("Cell")) {
                const char* text = cell->FirstChildElement("Data")->GetText();
                const char* style = cell->Attribute("ss:StyleID");
                cells.push_back({text ? text : "", style ? style : ""});
            }
        }
    }
    return rows;
}

// "label rank number" of each listed row, by block; the closing row left out.
std::map<int, std::vector<std::string>> Blocks(const Rows& rows)
{
    std::map<int, std::vector<std::string>> blocks;
    for (const auto& row : rows)
        if (!row[0].value.empty())
            blocks[std::stoi(row[1].value)].push_back(row[2].value + " " + row[3].value + " " + row[4].value);
    return blocks;
}

class SuperFinalTest : public ::testing::Test {
protected:
    SuperFinalTest()
    {
        folder.SetFromDatabasePath(comp.db->GetDatabaseName());
        comp.Exec("update tblCompetition set comPrevDB='sf.aer'");
        sf.Exec("update tblCompetition set comSeason=2024");
    }

    // Super-final event 1 with pilot 1 (number 101) alone in its standing.
    void SuperFinalLeader(int onlineKey)
    {
        sf.AddEvent(1, 0);
        sf.AddPilot(1, onlineKey);
        sf.Score(1, kOverall, 1, 300);
    }

    // Runs with the output (and the World Championship list) chosen; true when written.
    bool Run(SuperFinalMode mode, const std::string& championship = {})
    {
        chooser.Answer(output.string());
        if (!championship.empty()) {
            WriteFileBytes(dir / "wc.csv", championship);
            chooser.Answer((dir / "wc.csv").string());
        }
        return RunSuperFinal(*comp.db, *ResultsGate::Competition(*comp.db).passed, folder, mode);
    }

    TestServices services;
    ScriptedFileChooser chooser;
    ServiceScope<FileChooser> chooserScope{chooser};
    TempDir dir;
    StandingsFile comp{dir / "comp.aer"};
    StandingsFile sf{dir / "sf.aer"};
    CompetitionFolder folder;
    std::filesystem::path output = dir / "out.xml";
};

// The lists read every event: one event's pass, the competition's own included, is not enough.
static_assert(
    !std::is_constructible_v<SuperFinalRun, Database&, const PassedEvent&, const CompetitionFolder&, SuperFinalMode>);

TEST_F(SuperFinalTest, LevelTwoEventGrowsItsLimitsPerList)
{
    comp.AddEvent(1, 1600);
    for (int pilot = 1; pilot <= 15; ++pilot) {
        comp.AddPilot(pilot, 0);
        comp.Score(1, kOverall, pilot, 1000 - pilot);
        if (pilot <= 6)
            comp.Score(1, kWomen, pilot, 1000 - pilot);
    }
    ASSERT_TRUE(Run(SuperFinalMode::Selection));
    EXPECT_EQ(chooser.Titles(), std::vector<std::string>{std::string(superfinal::kSaveTitle)});

    // Overall: limit 10, then 2 more per pass.
    const Rows overall = ReadSheet(output, "overall");
    const auto blocks = Blocks(overall);
    ASSERT_EQ(blocks.size(), 4u);
    ASSERT_EQ(overall.size(), 16u);
    EXPECT_EQ(blocks.at(0).size(), 10u);
    EXPECT_EQ(blocks.at(1), (std::vector<std::string>{"AUT 11 111", "AUT 12 112"}));
    EXPECT_EQ(blocks.at(2), (std::vector<std::string>{"AUT 13 113", "AUT 14 114"}));
    EXPECT_EQ(blocks.at(3), (std::vector<std::string>{"AUT 15 115"}));
    // Row counter, styles of a block's first and later rows, the closing row.
    EXPECT_EQ(overall[10][0].value, "11");
    const auto styles = [](const std::vector<Cell>& row) {
        return row[0].style + " " + row[1].style + " " + row[6].style;
    };
    EXPECT_EQ(styles(overall[0]), "txtlt1 txtt1 txttr1");
    EXPECT_EQ(styles(overall[1]), "txtl1 txt1 txtr1");
    EXPECT_EQ(styles(overall[10]), "txtlt1 txtt1 txttr1");
    EXPECT_EQ(overall.back().size(), 7u);
    EXPECT_EQ(styles(overall.back()), "txtt0 txtt0 txtt0");

    // "bold", then six styles per colour; a style's borders come top first.
    tinyxml2::XMLDocument doc;
    ASSERT_EQ(doc.LoadFile(output.c_str()), tinyxml2::XML_SUCCESS);
    const tinyxml2::XMLElement* stylesElement = doc.RootElement()->FirstChildElement();
    ASSERT_STREQ(stylesElement->Name(), "Styles");
    std::vector<std::string> ids;
    const tinyxml2::XMLElement* corner = nullptr;
    for (const auto* style = stylesElement->FirstChildElement(); style; style = style->NextSiblingElement()) {
        ids.emplace_back(style->Attribute("ss:ID"));
        if (ids.back() == "txtlt3")
            corner = style;
    }
    ASSERT_EQ(ids.size(), 61u);
    EXPECT_EQ(ids[0] + " " + ids[1] + " " + ids[60], "bold txt0 txtr9");
    ASSERT_NE(corner, nullptr);
    EXPECT_STREQ(corner->FirstChildElement("Font")->Attribute("ss:Color"), "DarkRed");
    const auto* border = corner->FirstChildElement("Borders")->FirstChildElement("Border");
    EXPECT_STREQ(border->Attribute("ss:Position"), "Top");
    EXPECT_STREQ(border->NextSiblingElement()->Attribute("ss:Position"), "Left");

    // Women: limit 2, growing by 1 after passes 0 and 1 but not 2, so pass 3 takes nothing and
    // ends the list before ranks 5 and 6.
    const auto women = Blocks(ReadSheet(output, "women"));
    EXPECT_EQ(women, (std::map<int, std::vector<std::string>>{
                         {0, {"AUT 1 101", "AUT 2 102"}}, {1, {"AUT 3 103"}}, {2, {"AUT 4 104"}}}));
}

TEST_F(SuperFinalTest, LowEventsGiveNobodyToSelectionButOneRankPerPassToNations)
{
    comp.AddEvent(1, 690);
    for (int pilot = 1; pilot <= 3; ++pilot) {
        comp.AddPilot(pilot, 0);
        comp.Score(1, kOverall, pilot, 100 - pilot);
    }
    ASSERT_TRUE(Run(SuperFinalMode::Selection));
    EXPECT_TRUE(Blocks(ReadSheet(output, "overall")).empty());

    ASSERT_TRUE(Run(SuperFinalMode::NationTable, "rank,no,name,x,ioc\r\n"));
    EXPECT_EQ(Blocks(ReadSheet(output, "vyd")),
              (std::map<int, std::vector<std::string>>{{1, {"AUT 1 101"}}, {2, {"AUT 2 102"}}, {3, {"AUT 3 103"}}}));
}

TEST_F(SuperFinalTest, EqualScoresShareARankAndListedPilotsStillCountForPositions)
{
    // The super final lists online pilot 500 first; in event 2 (level 3) that pilot leads, and
    // the two behind share rank 2 while the next one is fourth.
    SuperFinalLeader(500);
    comp.AddEvent(2, 2500, 0, 0, kFrance);
    comp.AddPilot(1, 500);
    comp.AddPilot(2, 0);
    comp.AddPilot(3, 0);
    comp.AddPilot(4, 0);
    comp.Score(2, kOverall, 1, 90);
    comp.Score(2, kOverall, 2, 80.4);
    comp.Score(2, kOverall, 3, 79.6);
    comp.Score(2, kOverall, 4, 70);
    comp.Score(2, kOverall, 4, 0);  // a second row of no points is skipped
    ASSERT_TRUE(Run(SuperFinalMode::Selection));
    const Rows rows = ReadSheet(output, "overall");
    EXPECT_EQ(Blocks(rows),
              (std::map<int, std::vector<std::string>>{{0, {"SF24 1 101", "FRA 2 102", "FRA 2 103", "FRA 4 104"}}}));
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0][0].style, "txtlt0");
    EXPECT_EQ(rows[1][0].style, "txtl2");
}

TEST_F(SuperFinalTest, EventSixReadsItsPilotsFromThisCompetition)
{
    // Pilot key 1 is online pilot 500 in the super final but online pilot 600 here; key 2 here is
    // online pilot 500.
    SuperFinalLeader(500);
    comp.AddEvent(6, 2500);
    comp.AddPilot(1, 600);
    comp.AddPilot(2, 500);
    comp.Score(6, kOverall, 1, 90);
    comp.Score(6, kOverall, 2, 80);
    ASSERT_TRUE(Run(SuperFinalMode::Selection));
    EXPECT_EQ(Blocks(ReadSheet(output, "overall")),
              (std::map<int, std::vector<std::string>>{{0, {"SF24 1 101", "AUT 1 101"}}}));
}

TEST_F(SuperFinalTest, SeveralSuperFinalEventsWarnOnceAndUseTheFirst)
{
    SuperFinalLeader(1);
    sf.AddEvent(2, 0);
    sf.Score(2, kOverall, 1, 200);
    ASSERT_TRUE(Run(SuperFinalMode::Selection));
    EXPECT_EQ(services.prompt.Texts(),
              std::vector<std::string>{"The Super Final database has multiple events (using the first)."});
    EXPECT_EQ(Blocks(ReadSheet(output, "overall")), (std::map<int, std::vector<std::string>>{{0, {"SF24 1 101"}}}));
}

TEST_F(SuperFinalTest, NationsTableWeighsSeriesAndChampionship)
{
    // Event 1: 29 pilots, so the series list is 30 long. Austria holds ranks 1, 2, 5 and 6 (the
    // fourth not counted), Germany rank 4, France the rest.
    comp.AddEvent(1, 2500);
    for (int pilot = 1; pilot <= 29; ++pilot) {
        const int origin = pilot == 1 || pilot == 2 || pilot == 5 || pilot == 6 ? kAustria
                           : pilot == 4                                         ? kGermany
                                                                                : kFrance;
        comp.AddPilot(pilot, pilot, origin);
        comp.Score(1, kOverall, pilot, 1000 - pilot);
    }
    // 40 World Championship lines: Austria ranks 3, 7, 10 and a fourth at 12; Germany rank 5,
    // then a code of no nation; Italy the rest.
    std::string championship = "Rank,Id,Name,Glider,Nation\r\n";
    for (int rank = 1; rank <= 40; ++rank) {
        const char* code = rank == 3 || rank == 7 || rank == 10 || rank == 12 ? "AUT"
                           : rank == 5                                        ? "GER"
                           : rank == 6                                        ? "ZZZ"
                                                                              : "ITA";
        championship += text::Format("%d,%d,Pilot %d,,Glider,%s\r\n", rank, 200 + rank, rank, code);
    }
    ASSERT_TRUE(Run(SuperFinalMode::NationTable, championship));

    const Rows vyd = ReadSheet(output, "vyd");
    ASSERT_EQ(vyd.size(), 30u);
    EXPECT_EQ(vyd[5][4].value, "106");
    EXPECT_EQ(vyd[5][0].style, "txtlt9");  // Austria's fourth

    const Rows fai = ReadSheet(output, "fai");
    ASSERT_EQ(fai.size(), 40u);
    EXPECT_EQ(fai[2][2].value + " " + fai[2][6].value + " " + fai[2][0].style, "WC AUT txt0");
    EXPECT_EQ(fai[11][6].value + " " + fai[11][0].style, "AUT txt9");
    EXPECT_EQ(fai[5][6].value + " " + fai[5][0].style, "ZZZ txt9");
    EXPECT_EQ(fai[39][0].value, "40");

    std::map<std::string, std::vector<std::string>> nations;
    for (const auto& row : ReadSheet(output, "nations")) {
        std::vector<std::string>& values = nations[row[1].value];
        for (size_t i = 3; i < row.size(); ++i)
            values.push_back(row[i].value);
    }
    // S = 30, W = 41. Austria: V = 1 + 2 + 5 = 8, F = 3 + 7 + 10 = 20, C = 36000 / 303.
    EXPECT_EQ(nations.at("AUT"), (std::vector<std::string>{"3", "8", "3", "20", "119", "119"}));
    // Germany: V = 2 * 30 + 4 = 64, F = 2 * 41 + 5 = 87 (the unmatched line after it counts
    // nothing), C = 215000 / 303 = 709.6.
    EXPECT_EQ(nations.at("DEU"), (std::vector<std::string>{"1", "64", "1", "87", "710", "710"}));
    // France counts ranks 3, 7 and 8 in the series and nobody at the championship, so 50
    // points come off per pilot more: C = (2 * 18 + 3 * 41) * 1000 / 303 = 524.8.
    EXPECT_EQ(nations.at("FRA"), (std::vector<std::string>{"3", "18", "0", "123", "525", "375"}));
    // Italy only at the championship (ranks 1, 2 and 4): C = (2 * 90 + 7) * 1000 / 303 = 617.2.
    EXPECT_EQ(nations.at("ITA"), (std::vector<std::string>{"0", "90", "3", "7", "617", "617"}));
    EXPECT_EQ(nations.size(), 4u);
}

TEST_F(SuperFinalTest, WrongSuperFinalFilesWriteNothing)
{
    struct Case {
        const char* name;
        const char* bytes;  // null: no file
        const char* message;
    };
    const Case cases[] = {
        {"missing.aer", nullptr, "Super Final DB: '%s' does not exist."},
        {"notes.aer", "plain text, no database", "Super Final DB: '%s' is not an Aerotally competition file."},
    };
    for (const Case& c : cases) {
        const std::filesystem::path path = dir / c.name;
        if (c.bytes != nullptr)
            WriteFileBytes(path, c.bytes);
        comp.Exec("update tblCompetition set comPrevDB='%s'", c.name);
        services.prompt.Clear();
        EXPECT_FALSE(Run(SuperFinalMode::Selection)) << c.name;
        EXPECT_EQ(services.prompt.Texts(), std::vector<std::string>{text::Format(c.message, path.string())});
        EXPECT_FALSE(std::filesystem::exists(output)) << c.name;
    }
    EXPECT_TRUE(chooser.Titles().empty());
}

TEST_F(SuperFinalTest, BadChampionshipLineIsNamedAndNothingWritten)
{
    comp.AddEvent(1, 2500);
    ASSERT_FALSE(
        Run(SuperFinalMode::NationTable, "Rank,Id,Name,Glider,Nation\r\n1,201,Ann,Glider,AUT\r\nfirst,x,Bob\r\n"));
    EXPECT_EQ(services.prompt.Texts().size(), 1u);
    EXPECT_NE(services.prompt.Texts()[0].find("Line 3 of"), std::string::npos) << services.prompt.Texts()[0];
    EXPECT_FALSE(std::filesystem::exists(output));
}

// The list is read on the window's thread: a FIFO would hang it, /dev/zero fill memory.
TEST_F(SuperFinalTest, AChampionshipListThatIsNoListIsRefusedBeforeItIsRead)
{
    comp.AddEvent(1, 2500);
    for (const RefusedFile& refused : MakeRefusedFiles(dir.Path(), ".csv", 16 << 20, "16 MB")) {
        services.prompt.Clear();
        chooser.Answer(output.string());
        chooser.Answer(refused.path);
        EXPECT_FALSE(
            RunSuperFinal(*comp.db, *ResultsGate::Competition(*comp.db).passed, folder, SuperFinalMode::NationTable))
            << refused.kind;
        ASSERT_EQ(services.prompt.Texts().size(), 1u) << refused.kind;
        EXPECT_NE(services.prompt.Texts()[0].find("Read World Championship list: " + refused.error), std::string::npos)
            << services.prompt.Texts()[0];
        EXPECT_FALSE(std::filesystem::exists(output)) << refused.kind;
    }
}

}  // namespace
