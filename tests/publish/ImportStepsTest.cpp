// Making sure a competition is open before an import, and emptying it down to its reference rows.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "aerotally/db/Database.h"
#include "aerotally/publish/ImportSteps.h"
#include "doc/DocFixture.h"

namespace fs = std::filesystem;

namespace {

// Plays the host that PrepareImport calls back. What onFileNew does stands for the scorer's choice
// in File New: a callback that creates a competition means it was completed, no callback means it
// was cancelled.
class FakeImportHost : public ImportHost {
public:
    void FileNew() override
    {
        ++fileNews;
        // Calling an empty std::function throws, so the guard lets a test leave the callback unset
        // and still have the call counted.
        if (onFileNew)
            onFileNew();
    }
    void RebuildTree() override { ++rebuilds; }
    void ShowWaitCursor(bool) override {}

    std::function<void()> onFileNew;
    int fileNews = 0;
    int rebuilds = 0;
};

class ImportStepsTest : public DocTest {
protected:
    // Fetched from the document at each call, so it follows along when a test opens another
    // competition. One must be open, since the pointer is dereferenced unchecked.
    Database& Db() { return *doc.GetDatabase(); }
    long long Count(const std::string& sql) { return Db().QueryValue(sql)->AsInt(); }

    // The competition's tables; the journal of folder moves, made when first needed, is left out.
    std::vector<std::string> Tables()
    {
        // The pattern 'sqlite%' drops the tables SQLite keeps for itself, which take no ordinary
        // inserts.
        std::vector<std::string> tables;
        for (auto rows = Db().Query("select name from sqlite_master where type='table' and name not like 'sqlite%' "
                                    "and name<>'tblFolderMove' order by name");
             rows->Next();)
            tables.push_back(rows->Get(0).AsText());
        return tables;
    }
    // Keyed by table name, so comparing two of these maps checks the set of tables as well as
    // every count.
    std::map<std::string, long long> RowCounts()
    {
        std::map<std::string, long long> counts;
        for (const std::string& table : Tables())
            counts[table] = Count("select count(*) from " + table);
        return counts;
    }

    // A row in every table but those holding reference rows only, and two events with tracks.
    // The rows are no competition that makes sense: their keys need not name anything.
    void FillEveryTable()
    {
        Db().ExecuteScript("PRAGMA foreign_keys = OFF");
        for (const std::string& table : Tables())
            if (!kReferenceTables.contains(table))
                Db().Execute("insert into " + table + " default values");
        // A default row cannot choose its key, so event 7 gets an insert of its own to match the
        // folder written for it below.
        Db().Execute("insert into tblEvent (evtPk) values (7)");
        Db().ExecuteScript("PRAGMA foreign_keys = ON");
        // For event 7 the file ends up as 7/1/trk/0001.igc in the competition folder, the path the
        // tests look for later.
        for (const int event : {1, 7})
            WriteFileBytes(doc.Folder().GetTrackPath(event, 1, 1, true, "trk") + ".igc", "track");
    }

    // FillEveryTable adds nothing to these, so a new competition must already have rows in them;
    // the clearing test checks that no table is empty beforehand.
    inline static const std::set<std::string> kReferenceTables = {"oldNation", "oldOrigin", "tblAttrKeyValue",
                                                                  "tblDatabaseInfo", "tblNation"};
    FakeImportHost host;
};

TEST_F(ImportStepsTest, WithNoCompetitionOpenTheScorerIsToldAndFileNewRuns)
{
    const std::string path = PathOf("new.aer");
    host.onFileNew = [&] { doc.CreateCompetition(path); };
    EXPECT_TRUE(PrepareImport(doc, host, true));
    EXPECT_EQ(host.fileNews, 1);
    // One prompt only: although the last argument is true, a competition made during this very
    // call is not followed by the question about deleting data.
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{std::string(kImportIntoNew)});
    EXPECT_EQ(doc.GetPathName(), path);
}

TEST_F(ImportStepsTest, CancellingFileNewEndsTheImport)
{
    // With onFileNew unset, File New returns and still no competition is open. PrepareImport then
    // gives up after that single try.
    EXPECT_FALSE(PrepareImport(doc, host, false));
    EXPECT_EQ(host.fileNews, 1);
}

TEST_F(ImportStepsTest, OnlyACompetitionNotJustCreatedAsksBeforeItsDataIsDeleted)
{
    // Created and untouched, so there is nothing to lose and no question comes, even with the last
    // argument true.
    ASSERT_TRUE(doc.CreateCompetition(PathOf("fresh.aer")));
    EXPECT_TRUE(PrepareImport(doc, host, true));
    EXPECT_TRUE(prompt.Texts().empty());
    // Made by File New and filled since: the scorer is asked all the same.
    Db().Execute("insert into tblPilot (pilPk) values (1)");
    prompt.Answer(PromptAnswer::Cancel);
    EXPECT_FALSE(PrepareImport(doc, host, true));
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{std::string(kImportDeletesAll)});
    // Forgets the prompts recorded so far; without it the emptiness check after the next import
    // would see the earlier question.
    prompt.Clear();

    ASSERT_TRUE(doc.OnOpenDocument(MakeCompetition("old.aer")));
    // An opened competition would normally bring the question; passing false as the last argument
    // suppresses it.
    EXPECT_TRUE(PrepareImport(doc, host, false));
    EXPECT_TRUE(prompt.Texts().empty());

    // The answer is set before the call that asks. The two calls differ only in that answer, so
    // the result follows from Cancel or Ok alone.
    prompt.Answer(PromptAnswer::Cancel);
    EXPECT_FALSE(PrepareImport(doc, host, true));
    prompt.Answer(PromptAnswer::Ok);
    EXPECT_TRUE(PrepareImport(doc, host, true));
    const auto shown = prompt.Messages();
    ASSERT_EQ(shown.size(), 2U);
    EXPECT_EQ(shown[0].text, kImportDeletesAll);
    EXPECT_EQ(shown[0].buttons, PromptButtons::OkCancelDefaultCancel);
    EXPECT_EQ(host.fileNews, 0);
}

TEST_F(ImportStepsTest, ClearingKeepsOnlyReferenceRowsAndMovesTheEventFoldersToTrash)
{
    struct Case {
        bool all;
        // Reference rows that survive, by table; every other table ends empty.
        std::map<std::string, std::string> kept;
    };
    // Each value is the where clause for the rows that stay, and an empty one keeps the whole
    // table. Of tblOrigin only rows whose key equals their nation's key survive.
    const std::map<std::string, std::string> always = {
        {"oldNation", ""},       {"oldOrigin", ""}, {"tblAttrKeyValue", ""},
        {"tblDatabaseInfo", ""}, {"tblNation", ""}, {"tblOrigin", "where oriPk=natPk"},
    };
    // Takes its map by value and adds the shared entries. A map's insert leaves existing keys
    // alone, so an entry given by the case would win over a shared one.
    auto with = [&](std::map<std::string, std::string> more) {
        more.insert(always.begin(), always.end());
        return more;
    };
    // Without all, the scoring tables and attributes 1 to 36 stay. With it, attributes 1 to 5 go
    // too and only 6 to 36 remain.
    const Case cases[] = {
        {false, with({{"tblScoring", ""},
                      {"tblSumming", ""},
                      {"tblAttributeValue", ""},
                      {"tblAttribute", "where attPk between 1 and 36"}})},
        {true, with({{"tblAttribute", "where attPk between 6 and 36"}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.all ? "all" : "keeping the scoring set-up");
        ASSERT_TRUE(doc.OnOpenDocument(MakeCompetition(c.all ? "all.aer" : "part.aer")));
        FillEveryTable();
        // Occupies the name trash/7 beforehand, so that event 7 has to move to trash/7_1 while
        // event 1 finds its own name free.
        fs::create_directories(fs::path(doc.Folder().Path()) / "trash" / "7" / "earlier");

        // Counted before the clearing, from the filled tables. With all set, tblScoring has no
        // entry in kept and so expects 0, while tblAttribute expects its rows from 6 to 36.
        std::map<std::string, long long> expected;
        for (const std::string& table : Tables()) {
            const auto kept = c.kept.find(table);
            expected[table] = kept == c.kept.end() ? 0 : Count("select count(*) from " + table + " " + kept->second);
            // A table that was empty from the start would pass the later comparison without having
            // been cleared.
            EXPECT_GT(Count("select count(*) from " + table), 0) << table << " was filled";
        }
        // Makes sure the condition on tblOrigin matches something; otherwise the test could not
        // tell keeping those rows from deleting them.
        EXPECT_GT(expected["tblOrigin"], 0);

        ClearDatabase(Db(), doc.Folder(), c.all);
        EXPECT_EQ(RowCounts(), expected);

        const fs::path folder = doc.Folder().Path();
        EXPECT_FALSE(fs::exists(folder / "1"));
        EXPECT_FALSE(fs::exists(folder / "7"));
        EXPECT_TRUE(fs::exists(folder / "trash" / "1" / "1" / "trk" / "0001.igc"));
        EXPECT_TRUE(fs::exists(folder / "trash" / "7_1" / "1" / "trk" / "0001.igc"));
        // The folder already in the trash keeps its contents instead of being replaced or merged.
        EXPECT_TRUE(fs::exists(folder / "trash" / "7" / "earlier"));
    }
}

TEST_F(ImportStepsTest, AFailedClearingLeavesEveryRowAndFolder)
{
    ASSERT_TRUE(doc.OnOpenDocument(MakeCompetition("c.aer")));
    FillEveryTable();
    // The trigger fires per row, so it needs the pilot row from FillEveryTable. SQLite's abort
    // undoes only the failing statement and leaves the transaction open, so deletes already made
    // in other tables come back only if ClearDatabase rolls back.
    Db().ExecuteScript("create trigger refuse before delete on tblPilot begin select raise(abort, 'refused'); end");
    const auto before = RowCounts();

    EXPECT_THROW(ClearDatabase(Db(), doc.Folder(), true), DBException);
    EXPECT_EQ(RowCounts(), before);
    EXPECT_FALSE(Db().InTransaction());
    // The folders must stay in step with the rows: once the deletes are refused, event 7 still has
    // its track in place.
    EXPECT_TRUE(fs::exists(fs::path(doc.Folder().Path()) / "7" / "1" / "trk" / "0001.igc"));
}

}  // namespace
