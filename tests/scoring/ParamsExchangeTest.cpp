/*
 * Checks how CDBParams writes a parameter set to the FS formula element and to the program's own
 * XML, and how it reads the FS form back. The fixture stores set 7, opens it in params and
 * supplies an empty FsTask element that receives the exported nodes. Exports are checked attribute
 * by attribute, with the messages collected in notes; the import is checked by comparing database
 * columns of the new set 1 with those of set 7. The formula name table is tested through static
 * functions and needs no database.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "aerotally/scoring/CDBParams.h"
#include "file/FileException.h"
#include "file/XmlDoc.h"
#include "support/CompetitionFile.h"

namespace {

// The pilots present, of whom FS's nominal launch is a share: 25 DNFs allowed make 0.8.
constexpr int kPilots = 125;

class ParamsExchangeTest : public ::testing::Test {
protected:
    // Distances are stored in metres, times in minutes, and the goal and ESS shares in percent,
    // while gapNomLnch is a number of pilots. The expected values below are conversions of these.
    ParamsExchangeTest()
    {
        file.Exec("insert into tblParams (gapPk, gapMinDist, gapNomDist, gapNomGoal, gapNomTime, gapNomLnch, gapESOnly,"
                  " gapESGoal, gapTVRank, gapJumpGun, gapNormDQ, gapThresh1, gapThresh0, gapUsage, gapFixedLO,"
                  " gapEarlyLO, gapFixedDQ, gapDist500, gapStopGlide, gapQuirks) values (7, 5000, 70000, 30, 90,"
                  " 25, 20, 1, 2, 30003, 2, 0, 0, 15, 0, 0, 0, 0, 4, 0)");
        params.OpenOne(7);
        root = doc.Document().NewElement("FsTask");
        // NewElement only creates the element; it becomes part of the document's tree with this
        // insertion.
        doc.Document().InsertEndChild(root);
    }
    XmlNode Root() const { return XmlNode(root); }
    std::string Attribute(const XmlNode& node, const char* name) const
    {
        // tinyxml2 returns a null pointer for an absent attribute, from which no std::string may
        // be built. The marker also keeps an absent attribute apart from an empty one.
        const char* value = node.Element()->Attribute(name);
        return value != nullptr ? value : "(none)";
    }

    CompetitionFile file;
    // file, db and params depend on each other in this order, so the declarations must keep it.
    Database* db = file.db.get();
    CDBParams params{db};
    XmlDoc doc;
    tinyxml2::XMLElement* root = nullptr;
    std::vector<std::string> notes;
};

TEST_F(ParamsExchangeTest, FsFormulaNamesEveryFormulaIdAndRefusesOthers)
{
    // The older GAP formulas by their own names in FS; GAP 1998, which FS has not, as its oldest.
    const char* names[] = {"GAP2000", "GAP2000", "GAP2002", "OzGAP2005", "GAP2007", "VYD2007",
                           "VYD2008", "VYD2009", "VYD2009", "VYD2012",   "VYD2014", "GAP2014",
                           "GAP2014", "VYD2014", "VYD2014", "GAP2016",   "VYD2014", "GAP2018"};
    for (int id = 1; id <= 18; ++id) {
        // Emptied on each pass, so that the comparison below sees the messages of this id alone.
        notes.clear();
        const XmlNode formula = params.ExportFs(Root(), id, 0, 0, false, kPilots, notes);
        // Ids start at 1 and the array at 0. Several ids share a name, for instance 8 and 9 are
        // both VYD2009, so the name alone does not identify the id.
        EXPECT_EQ(Attribute(formula, "id"), names[id - 1]) << id;
        // Id 13 is the hang gliding variant of GAP2014 and the only one with 90; its paragliding
        // twin 12 has 60.
        EXPECT_EQ(Attribute(formula, "min_time_span_for_valid_task"), id == 13 ? "90" : "60") << id;
        // The formulas FS has not: the series formulas newer than FS knows, and GAP 1998.
        const bool newer = id == 14 || id == 15 || id == 17;
        const std::vector<std::string> said =
            newer     ? std::vector<std::string>{"VYD 2015+ not supported in FS. Defaulting to VYD2014."}
            : id == 1 ? std::vector<std::string>{"GAP 1998 is not in FS: the file names GAP2000, the oldest GAP "
                                                 "formula FS has."}
                      : std::vector<std::string>{};
        EXPECT_EQ(notes, said) << id;
    }
    // The ids just outside the range 1 to 18.
    for (int id : {0, 19})
        EXPECT_THROW(params.ExportFs(Root(), id, 0, 0, false, kPilots, notes), FileException) << id;
}

TEST(FsFormulaTable, NamesReadBackToTheIdsOfTheirFormula)
{
    // Beyond exact names, the cases cover a lower-case name, GAP2014 split by discipline into 12
    // and 13, and GAP years without a formula: 2011 and 2013 read as GAP2007, id 5. An incomplete
    // year or an empty name gives no id.
    const struct {
        const char* name;
        bool hangGliding;
        std::optional<int> id;
    } cases[] = {
        {"GAP2000", false, 2},  {"GAP2002", false, 3},          {"OzGAP2005", true, 4},    {"GAP2007", false, 5},
        {"GAP2013", false, 5},  {"VYD2007", false, 6},          {"VYD2008", false, 7},     {"VYD2009", false, 8},
        {"VYD2012", false, 10}, {"VYD2014", false, 11},         {"GAP2014", false, 12},    {"GAP2014", true, 13},
        {"vyd2009", true, 8},   {"GAP2016", false, 16},         {"GAP2018", false, 18},    {"GAP2021", true, 13},
        {"GAP2011", false, 5},  {"GAP20", false, std::nullopt}, {"", false, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CDBParams::FsFormulaId(c.name, c.hangGliding), c.id) << c.name;
    // Every formula that can be written comes back as one that writes the same name.
    std::vector<std::string> notes;
    // Names are compared instead of ids, because shared names do not return to the same id: 9 is
    // written as VYD2009 and read as 8, which again writes VYD2009.
    for (int id = 1; id <= 18; ++id) {
        const std::string name = CDBParams::FsFormulaName(id, notes);
        const std::optional<int> back = CDBParams::FsFormulaId(name, id == 13);
        ASSERT_TRUE(back.has_value()) << id;
        EXPECT_EQ(CDBParams::FsFormulaName(*back, notes), name) << id;
    }
}

TEST_F(ParamsExchangeTest, FsFormulaCarriesTheSetInFsUnits)
{
    const XmlNode formula = params.ExportFs(Root(), 12, 0, 250, true, kPilots, notes);
    // FS takes kilometres, hours and fractions: 5000 m becomes 5, 90 minutes 1.5 and 30 percent
    // 0.3.
    EXPECT_EQ(Attribute(formula, "min_dist"), "5");
    EXPECT_EQ(Attribute(formula, "nom_dist"), "70");
    EXPECT_EQ(Attribute(formula, "nom_time"), "1.5");
    // (125 - 25) / 125, so the result depends on the number of pilots passed in.
    EXPECT_EQ(Attribute(formula, "nom_launch"), "0.8");
    EXPECT_EQ(Attribute(formula, "nom_goal"), "0.3");
    // One stored number holds both values: 30003 is 300 * 100 + 3.
    EXPECT_EQ(Attribute(formula, "jump_the_gun_factor"), "3");
    EXPECT_EQ(Attribute(formula, "jump_the_gun_max"), "300");
    EXPECT_EQ(Attribute(formula, "normalize_1000_before_day_quality"), "1");
    EXPECT_EQ(Attribute(formula, "use_1000_points_for_max_day_quality"), "0");
    // The stored 20 is the percentage lost, so 1 - 20 / 100 remains.
    EXPECT_EQ(Attribute(formula, "time_points_if_not_in_goal"), "0.8");
    // Usage 15: distance, time, departure and leading.
    EXPECT_EQ(Attribute(formula, "use_departure_points"), "1");
    EXPECT_EQ(Attribute(formula, "use_leading_points"), "1");
    EXPECT_EQ(Attribute(formula, "use_arrival_time_points"), "0");
    EXPECT_EQ(Attribute(formula, "use_difficulty_for_distance_points"), "1");
    EXPECT_EQ(Attribute(formula, "use_semi_circle_control_zone_for_goal_line"), "1");
    EXPECT_EQ(Attribute(formula, "final_glide_decelerator"), "aatb");
    EXPECT_EQ(Attribute(formula, "aatb_factor"), "0.25");
    EXPECT_EQ(Attribute(formula, "ess_incline_ratio"), "(none)");
    EXPECT_EQ(Attribute(formula, "no_final_glide_decelerator_reason"), "(none)");

    // The attributes in the FS program's order.
    std::vector<std::string> order;
    // tinyxml2 walks attributes in the order they were set, which is the order they have in the
    // file.
    for (const auto* a = formula.Element()->FirstAttribute(); a != nullptr; a = a->Next())
        order.emplace_back(a->Name());
    EXPECT_EQ(order.front(), "id");
    EXPECT_EQ(order[1], "min_dist");
    EXPECT_EQ(order.back(), "aatb_factor");
}

TEST_F(ParamsExchangeTest, AnExportedSetImportsBackAsSetOne)
{
    // The FS file carries the speed rank under a name of its own.
    file.Exec("update tblParams set gapUsage=gapUsage|0x80|0x40, gapEarlyLO=100 where gapPk=7");
    // The row was changed by SQL after the fixture opened it, so it has to be read again before
    // the export.
    params.OpenOne(7);
    // The two attributes added by hand agree with set 7, where gapTVRank is 2 and gapFixedDQ is 0;
    // other values would break the comparison below.
    params.ExportFs(Root(), 11, 0, 0, false, kPilots, notes)
        .SetAttribute("time_validity_based_on_pilot_with_speed_rank", 2L)
        .SetAttribute("day_quality", 0L);
    // The import needs the same number of pilots as the export to turn the launch share 0.8 back
    // into 25 pilots.
    const XmlNode read = CDBParams(db).ImportFs(Root(), 8, kPilots);
    ASSERT_TRUE(read);
    const std::string columns = "select gapMinDist||'/'||gapNomDist||'/'||gapNomGoal||'/'||gapNomTime||'/'||"
                                "gapESOnly||'/'||gapTVRank||'/'||gapUsage||'/'||gapFixedDQ||'/'||gapNomLnch||'/'||"
                                "gapJumpGun||'/'||gapNormDQ||'/'||gapStopGlide||'/'||gapEarlyLO from tblParams ";
    EXPECT_EQ(file.Text(columns + "where gapPk=1"), file.Text(columns + "where gapPk=7"));
    // Checked apart from the other columns because set 7 has 0 in both thresholds, while the
    // imported set gets 700 and 200.
    EXPECT_EQ(file.Text("select gapESGoal||'/'||gapThresh1||'/'||gapThresh0 from tblParams where gapPk=1"),
              "1/700/200");

    // Without the element nothing is added.
    file.Exec("delete from tblParams where gapPk=1");
    XmlDoc empty;
    // Set 1 was deleted just before, so the count of 0 below shows that a failed import writes no
    // row.
    EXPECT_FALSE(CDBParams(db).ImportFs(XmlNode(empty.Document().NewElement("FsCompetition")), 1, kPilots));
    EXPECT_EQ(file.Number("select count(*) from tblParams where gapPk=1"), 0);
}

TEST_F(ParamsExchangeTest, ParamsElementOfTheOwnXml)
{
    XmlNode node = params.ExportXml(Root(), 7);
    std::vector<std::string> written;
    for (const auto* a = node.Element()->FirstAttribute(); a != nullptr; a = a->Next())
        written.push_back(std::string(a->Name()) + "=" + a->Value());
    // Unlike the FS form, this one keeps the nominal goal in percent, the launch as a number of
    // pilots and the jump-the-gun value packed as stored.
    EXPECT_EQ(written, (std::vector<std::string>{"depPts=leading", "arrPts=none", "nomDNFs=25", "minDist=5",
                                                 "nomDist=70", "nomGoal=30", "nomTime=1.5", "timeValRank=2",
                                                 "normToDQ=winners", "jumpGun=30003", "penESOnly=20", "allESOnly=1",
                                                 "fixedLO=0", "earlyLO=0", "stopGlide=4"}));

    // A fixed day quality replaces the nominal values.
    file.Exec("update tblParams set gapFixedDQ=800, gapUsage=0x20, gapJumpGun=0 where gapPk=7");
    // No OpenOne is needed after the update: ExportXml takes the set's number, and the new values
    // show up in its result.
    node = params.ExportXml(Root(), 7);
    EXPECT_EQ(Attribute(node, "arrPts"), "position");
    EXPECT_EQ(Attribute(node, "fixedDQ"), "800");
    EXPECT_EQ(Attribute(node, "nomDist"), "(none)");
    // A stored 0 leaves this attribute out, whereas fixedLO and earlyLO above are written even
    // when they are 0.
    EXPECT_EQ(Attribute(node, "jumpGun"), "(none)");
}

}  // namespace
