/*
 * Draws up an Excel XML workbook that either selects pilots for a super final or compares nations.
 * Event standings are walked in passes with rising rank limits, so that strong events place more
 * pilots early and a pilot already listed under another event is passed over. For the nations
 * table the same walk also tallies ranks per nation, and a World Championship list read from a CSV
 * file gives a second tally; both must be complete before the table is computed. A run first opens
 * the super-final database and asks for the files, then builds the whole workbook in memory and
 * saves it last.
 */
#include "aerotally/publish/SuperFinal.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "aerotally/db/SqliteDatabase.h"
#include "aerotally/publish/ErrorBox.h"
#include "aerotally/records/competition/CDBComp.h"
#include "aerotally/records/competition/CDBEvent.h"
#include "aerotally/records/pilots/CDBNation.h"
#include "aerotally/records/pilots/CDBPilot.h"
#include "aerotally/scoring/CDQOveralls.h"
#include "aerotally/scoring/CDQTask.h"
#include "aerotally/store/CompetitionFolder.h"
#include "file/FileChooser.h"
#include "file/FileException.h"
#include "file/FileLimits.h"
#include "file/SafeFile.h"
#include "file/XmlDoc.h"
#include "platform/Prompt.h"
#include "platform/Text.h"

namespace fs = std::filesystem;

namespace {

constexpr int kSlots = 10;                // slot 0 the super final, slot k the event with key k
constexpr int kCountedPerNation = 3;      // pilots of one nation that count in the nations table
constexpr int kNotCountedColour = 9;      // colour index of rows that do not count
constexpr int kQualificationMethod = 1;   // scoring method of the events' qualification sums
constexpr int kQualificationSumming = 1;  // summing of the events' qualification sums
// Walk depends on the falling score: it gives a new rank when the score changes and stops at the
// first rank above the limit. The competition number only settles the order of equal scores.
constexpr const char* kStandingSort = "ovrScore desc,pilCompId";
constexpr std::array<const char*, kSlots> kColours = {"Red",     "Green",  "Blue",   "DarkRed", "Teal",
                                                      "Magenta", "Orange", "Violet", "Black",   "Gray"};
constexpr std::array<const char*, 7> kListWidths = {"18.75", "27.75", "28.5", "24", "38.25", "175", "30.75"};
constexpr std::array<const char*, 7> kListHeader = {"id", "block", "event", "rank", "number", "name", "nation"};
constexpr std::array<const char*, 9> kNationWidths = {"24",    "22.5",  "102.75", "29.25", "26.25",
                                                      "26.25", "26.25", "26.25",  "26.25"};
constexpr std::array<const char*, 9> kNationHeader = {"rank", "iso", "nation", "nVYD", "VYD",
                                                      "nFAI", "FAI", "W3F3",   "Final"};

// The pilots of one nation (or origin) counted so far and the sum of their ranks.
struct Tally {
    int count = 0;
    int rankSum = 0;

    bool IsFull() const { return count >= kCountedPerNation; }
    // Counts the rank unless the nation already has its pilots; false then.
    bool Count(int rank)
    {
        // A full tally stays as it is, so the pilots that count are the first three offered, in
        // the order in which the lists are written.
        if (IsFull())
            return false;
        ++count;
        rankSum += rank;
        return true;
    }
};
using Tallies = std::map<int, Tally>;

// How much a slot's rank limit grows after a pass: a third of the growth per pass, with growths
// of 1 and 2 spread over every three passes.
int LimitGrowth(int growth, int pass)
{
    // Growth 1 raises the limit after passes 0, 3, 6 and so on: one rank in three passes.
    if (growth == 1)
        return pass % 3 == 0 ? 1 : 0;
    // Growth 2 raises the limit after passes 0 and 1 but not after 2, then after 3 and 4 but not
    // after 5: two ranks in three passes.
    if (growth == 2)
        return (pass + 1) % 3 != 0 ? 1 : 0;
    // Growths of 3, 6 and 9 give 1, 2 and 3 ranks per pass. Growth 0 leaves the limit where it is.
    return growth / 3;
}

// The level of an event from its qualification sum, before devaluation.
int QualificationLevel(int sumQual)
{
    // Each bound belongs to the level above it: 699 gives 0, 700 gives 1, 1500 gives 2 and 2000
    // gives 3.
    if (sumQual < 700)
        return 0;
    if (sumQual < 1500)
        return 1;
    if (sumQual < 2000)
        return 2;
    return 3;
}

// The kind decides the scoring method, which devaluation of the event applies and how a level
// turns into rank limits.
enum class ListKind { Overall, Women };

// The scoring method of a list's standings. A competition that names none (the template leaves
// them empty) takes the columns' defaults.
int ListMethod(const CDBComp& comp, ListKind kind)
{
    constexpr int kDefaultOverall = 1;
    constexpr int kDefaultWomen = 2;
    if (kind == ListKind::Women)
        return comp.m_comWomens != 0 ? comp.m_comWomens : kDefaultWomen;
    return comp.m_comOveralls != 0 ? comp.m_comOveralls : kDefaultOverall;
}

// One event's standing as the selection walks it, pass by pass.
struct EventSlot {
    // Also the place of the slot within a pass and the colour index of its rows.
    int number = 0;
    // Not owned. Pilot keys belong to one database, so a row's pilot must be looked up in the
    // database its standing came from.
    Database* pilots = nullptr;  // where the standing's pilots are looked up
    // Stays open between passes: its current row is where the next pass goes on. The pointer also
    // lets slots be moved while they are sorted.
    std::unique_ptr<CDQOveralls> standing;
    std::string label;
    // The last rank that the current pass may take. At 0 or below the slot gives no pilot, since
    // ranks start at 1.
    int limit = 0;
    int growth = 0;
    int position = 1;  // of the next row, counting the rows taken or passed over
    int rank = 1;
    // Score of the last row taken or passed over; an equal score on the next row keeps the rank.
    int lastScore = 0;
};

// One list worksheet: its table, its row counter and the online keys of the pilots listed.
struct ListSheet {
    XmlNode table;
    int rowCounter = 1;
    std::set<int> usedPilots;

    // Key 0 means that the pilot has no online key. Such pilots cannot be recognised in another
    // standing, so they never count as used and can be listed more than once.
    bool IsUsed(int onlineKey) const { return onlineKey != 0 && usedPilots.contains(onlineKey); }
};

XmlNode AddWorksheet(XmlNode root, std::string_view name, std::span<const char* const> widths,
                     std::span<const char* const> header)
{
    // The chain ends at the Table node, to which callers add their rows. Column elements have to
    // precede the first Row in a SpreadsheetML table.
    XmlNode table = root.AddChild("Worksheet").SetAttribute("ss:Name", name).AddChild("Table");
    for (const char* width : widths)
        table.AddChild("Column").SetAttribute("ss:AutoFitWidth", 1L).SetAttribute("ss:Width", width);
    XmlNode row = table.AddChild("Row");
    for (size_t i = 0; i < header.size(); ++i)
        row.AddStringCell(static_cast<int>(i) + 1, header[i], "bold");
    return table;
}

void AddStyles(XmlNode root)
{
    // WriteSelected and the other writers put these names together from text and a colour index,
    // so a change to a format here must be made there too. Letters after "txt" name the borders:
    // "txtlt3" has left and top borders in colour 3.
    XmlNode styles = root.AddChild("Styles");
    constexpr unsigned kSize = 8;
    styles.AddCellStyle("bold", kSize | XmlNode::kBold);
    const std::pair<const char*, CellBorders> kinds[] = {
        {"txt%d", {}},
        {"txtl%d", {.left = 1}},
        {"txtlt%d", {.top = 1, .left = 1}},
        {"txtt%d", {.top = 1}},
        {"txttr%d", {.top = 1, .right = 1}},
        {"txtr%d", {.right = 1}},
    };
    for (int colour = 0; colour < kSlots; ++colour)
        for (const auto& [format, borders] : kinds)
            styles.AddCellStyle(text::Format(format, colour), kSize, kColours[colour], borders);
}

// The fields of a World Championship line: rank, number, name, (unused), IOC code.
struct ChampionshipLine {
    int rank = 0;
    int number = 0;
    std::string name;
    std::string ioc;
};

// The whole field must be a number that fits an int: "12" is read, while an empty field, "12a",
// "+5" or an overflowing number gives nothing.
std::optional<int> ParseWhole(std::string_view field)
{
    int value = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (error != std::errc() || end != field.data() + field.size())
        return std::nullopt;
    return value;
}

// Splits at commas, leaving out empty fields; nothing when the line lacks a field or a number.
std::optional<ChampionshipLine> ParseChampionshipLine(std::string_view line)
{
    // Because empty fields are dropped, later ones move up: "3,17,Name,,x,FRA" yields five fields
    // with FRA last, but "3,17,Name,,FRA" yields four and is refused. Quotes have no meaning here,
    // so a comma inside them splits too.
    std::vector<std::string_view> fields;
    while (!line.empty()) {
        const size_t comma = line.find(',');
        const std::string_view field = text::Trim(line.substr(0, comma));
        if (!field.empty())
            fields.push_back(field);
        line = comma == std::string_view::npos ? std::string_view() : line.substr(comma + 1);
    }
    if (fields.size() < 5)
        return std::nullopt;
    const std::optional<int> rank = ParseWhole(fields[0]);
    const std::optional<int> number = ParseWhole(fields[1]);
    if (!rank || !number)
        return std::nullopt;
    return ChampionshipLine{*rank, *number, CDBObject::AnsiToUtf8(fields[2]), CDBObject::AnsiToUtf8(fields[4])};
}

// Holds the document and the tallies that its lists leave for the nations table. Tallies and
// lengths only add up, so an object serves for one Build followed by one Save. Both databases are
// held by reference and must outlive it.
class SuperFinalWorkbook {
public:
    SuperFinalWorkbook(Database& competition, Database& superFinal, SuperFinalMode mode)
        : m_competition(competition), m_superFinal(superFinal), m_mode(mode)
    {
        m_root = m_doc.InitWorkbook();
        AddStyles(m_root);
    }

    // "overall" and "women", or "vyd", "fai" and "nations". False (after saying why) when the
    // World Championship list does not read.
    bool Build(const std::string& championshipPath)
    {
        if (m_mode == SuperFinalMode::Selection) {
            AddSelection("overall", ListKind::Overall);
            AddSelection("women", ListKind::Women);
            return true;
        }
        // The order matters: this list fills the series tally and its length, the next call fills
        // those of the championship, and AddNations reads all of them.
        AddSelection("vyd", ListKind::Overall);
        if (!AddChampionship(championshipPath))
            return false;
        AddNations();
        return true;
    }

    void Save(const std::string& path) const { m_doc.Save(path); }

private:
    // ---- The selection lists

    void AddSelection(std::string_view name, ListKind kind)
    {
        ListSheet sheet;
        sheet.table = AddWorksheet(m_root, name, kListWidths, kListHeader);
        std::vector<EventSlot> slots = MakeSlots(kind);
        // No pass has this number, so the first row written opens a block. All slots share the
        // variable, which gives one top border per pass and not one per event.
        int lastListed = -1;
        // Pass 0 is always followed by pass 1; then passes go on while one takes or passes a row.
        for (int pass = 0;; ++pass) {
            bool touched = false;
            for (EventSlot& slot : slots) {
                // Walk stands first because the || would otherwise skip the remaining slots of a
                // pass once one of them had touched a row.
                touched = Walk(sheet, slot, pass, lastListed) || touched;
                slot.limit += LimitGrowth(slot.growth, pass);
            }
            if (pass > 0 && !touched)
                break;
        }
        // A position starts at 1 and moves on after each row, so this is one more than the rows
        // used in the longest walk: 20 rows give 21.
        for (const EventSlot& slot : slots)
            m_seriesLength = std::max(m_seriesLength, slot.position);
        // A row of empty cells whose top border closes the last block from below.
        XmlNode closing = sheet.table.AddChild("Row");
        for (int index = 1; index <= static_cast<int>(kListHeader.size()); ++index)
            closing.AddStringCell(index, "", "txtt0");
    }

    std::vector<EventSlot> MakeSlots(ListKind kind)
    {
        std::vector<EventSlot> slots;
        // Taken before the competition is looked at, so a competition without a record still
        // yields this slot.
        if (std::optional<EventSlot> slot = SuperFinalSlot(kind))
            slots.push_back(std::move(*slot));
        CDBComp comp(&m_competition);
        comp.Open();
        if (comp.IsEOF())
            return slots;
        const int method = ListMethod(comp, kind);
        comp.Close();
        CDQEvtQual qualification(&m_competition);
        qualification.OpenForScoring(kQualificationMethod);
        CDBEvent event(&m_competition);
        for (; !qualification.IsEOF(); qualification.MoveNext()) {
            // The key becomes the slot number and thus an index into kColours. Number 0 is left to
            // the super final.
            const int key = qualification.m_evtPk;
            // The system keeps ten slots: events of higher keys have none.
            if (key < 1 || key >= kSlots)
                continue;
            event.OpenOne(key);
            if (event.IsEOF())
                continue;
            // A qualification sum of 1600 is level 2; devalued by 1 it is level 1, which gives the
            // overall list a limit of 5 growing by 1 per pass. If nothing is left of the level, a
            // selection list takes no pilot from the event.
            const int devalue = kind == ListKind::Women ? event.m_evtDevalueW : event.m_evtDevalue;
            slots.push_back(MakeSlot(key, m_competition, qualification.m_natCode,
                                     QualificationLevel(qualification.m_sumQual) - devalue, kind, key, method));
        }
        // Within a pass the slots are walked in this order, so a pilot within the limits of two
        // standings is listed under the lower number, the super final before any event.
        std::sort(slots.begin(), slots.end(),
                  [](const EventSlot& a, const EventSlot& b) { return a.number < b.number; });
        return slots;
    }

    // The super final's first event, with the warning (once, on the women's list) when it has more.
    std::optional<EventSlot> SuperFinalSlot(ListKind kind)
    {
        CDBEvent events(&m_superFinal);
        // Makes the event with the lowest key the first one.
        events.SetSort("evtPk");
        events.Open();
        if (events.IsEOF())
            return std::nullopt;
        // The fields are copied before MoveNext, which is needed to see whether a second event
        // follows.
        const int eventKey = events.m_evtPk;
        const int devalue = kind == ListKind::Women ? events.m_evtDevalueW : events.m_evtDevalue;
        events.MoveNext();
        if (kind == ListKind::Women && !events.IsEOF())
            ShowMessage("The Super Final database has multiple events (using the first).", PromptIcon::Warning);
        events.Close();
        CDBComp comp(&m_superFinal);
        comp.Open();
        if (comp.IsEOF())
            return std::nullopt;
        const int method = ListMethod(comp, kind);
        // The super final has the top level 3 without any qualification sum, less its own
        // devaluation. The label takes the season from 2000 on: 2025 gives "SF25".
        return MakeSlot(0, m_superFinal, text::Format("SF%d", comp.m_comSeason - 2000), 3 - devalue, kind, eventKey,
                        method);
    }

    EventSlot MakeSlot(int number, Database& database, std::string label, int level, ListKind kind, int eventKey,
                       int method) const
    {
        EventSlot slot;
        slot.number = number;
        slot.pilots = &database;
        slot.label = std::move(label);
        if (m_mode == SuperFinalMode::NationTable) {
            // Every event is treated alike here, whatever its level: pass 0 takes nothing, and the
            // limit then rises by one, so pass 4 reaches rank 4.
            slot.limit = 0;
            slot.growth = 3;
        } else {
            // Level 2 starts the overall list at rank 10 and adds 2 per pass (growth 6, a third
            // each time); the women's list starts at rank 2 and adds 2 ranks in three passes.
            slot.limit = kind == ListKind::Women ? level : 5 * level;
            slot.growth = kind == ListKind::Women ? level : 3 * level;
        }
        slot.standing = std::make_unique<CDQOveralls>(&database);
        slot.standing->SetSort(kStandingSort);
        slot.standing->OpenForSumming(eventKey, method, kQualificationSumming);
        return slot;
    }

    // Walks the slot's standing from its current row up to its rank limit; true when a row was
    // taken or passed over.
    bool Walk(ListSheet& sheet, EventSlot& slot, int pass, int& lastListed)
    {
        CDQOveralls& row = *slot.standing;
        bool touched = false;
        for (; !row.IsEOF(); row.MoveNext()) {
            // Pilots without a positive score are skipped without using up a position, so they
            // affect neither the ranks nor the length of the list.
            if (row.m_ovrScore <= 0)
                continue;
            const int score = row.GetScore();
            // Equal scores share a rank and the next one skips ahead: scores 900, 900 and 850 get
            // ranks 1, 1 and 3.
            if (score != slot.lastScore)
                slot.rank = slot.position;
            // Leaves the standing on this row. The next pass works out the same rank again, as
            // position and last score have not changed, and compares it with the grown limit.
            if (slot.rank > slot.limit)
                break;
            const int onlineKey = OnlineKey(*slot.pilots, row.m_pilPk);
            if (!sheet.IsUsed(onlineKey)) {
                // Only pilots actually listed are counted, so one who appears in several standings
                // adds a single rank, that of the listing.
                const bool counted = m_series[row.m_oriPk].Count(slot.rank);
                const bool otherColour = m_mode == SuperFinalMode::NationTable && !counted;
                WriteSelected(sheet, slot, row, pass, lastListed, otherColour ? kNotCountedColour : slot.number);
                if (onlineKey != 0)
                    sheet.usedPilots.insert(onlineKey);
                lastListed = pass;
            }
            // Done for passed-over pilots too: they keep their place in the standing, so those
            // behind them do not move up.
            slot.lastScore = score;
            ++slot.position;
            touched = true;
        }
        return touched;
    }

    static int OnlineKey(Database& database, int pilotKey)
    {
        // A pilot missing from the database is treated like one without an online key.
        CDBPilot pilot(&database);
        pilot.OpenOne(pilotKey);
        return pilot.IsEOF() ? 0 : pilot.m_pilEk;
    }

    static void WriteSelected(ListSheet& sheet, const EventSlot& slot, const CDQOveralls& row, int pass, int lastListed,
                              int colour)
    {
        // A top border opens every block.
        const char* top = pass == lastListed ? "" : "t";
        // With colour 4 the first row of a pass uses "txtlt4", "txtt4" and "txttr4", and the rows
        // after it "txtl4", "txt4" and "txtr4".
        const std::string left = text::Format("txtl%s%d", top, colour);
        const std::string middle = text::Format("txt%s%d", top, colour);
        const std::string right = text::Format("txt%sr%d", top, colour);
        XmlNode cells = sheet.table.AddChild("Row");
        cells.AddNumberCell(1, sheet.rowCounter++, left);
        cells.AddNumberCell(2, pass, middle);
        cells.AddStringCell(3, slot.label, middle);
        cells.AddNumberCell(4, slot.rank, middle);
        cells.AddNumberCell(5, row.m_pilCompId, middle);
        cells.AddStringCell(6, row.m_pilName, middle);
        cells.AddStringCell(7, row.m_natCode, right);
    }

    // ---- The World Championship list and the nations table

    bool AddChampionship(const std::string& path)
    {
        std::string content;
        try {
            // Chosen by the scorer, but perhaps no list at all: a FIFO or a device is refused
            // before it blocks or fills memory.
            content =
                ReadForeignFile(path, file_limits::kDelimitedText, "Read World Championship list", LinkUse::Follow);
        } catch (const FileException& e) {
            ShowMessage(text::Format("Cannot read '%s'.\r\n%s", path, e.Message()), PromptIcon::Error);
            return false;
        }
        XmlNode table = AddWorksheet(m_root, "fai", kListWidths, kListHeader);
        int rowCounter = 1;
        std::istringstream file(content);
        std::string line;
        std::getline(file, line);  // the header
        for (int lineNumber = 2; std::getline(file, line); ++lineNumber) {
            // getline cuts at the line feed only, which leaves the carriage return of a Windows
            // line end.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (text::Trim(line).empty())
                continue;
            const std::optional<ChampionshipLine> entry = ParseChampionshipLine(line);
            if (!entry) {
                ShowMessage(text::Format("Line %d of '%s' is not a World Championship line "
                                         "(rank,number,name,...,IOC code).",
                                         lineNumber, path),
                            PromptIcon::Error);
                // Build then fails as well and Write returns before saving, so one unreadable line
                // means that no workbook is written.
                return false;
            }
            CDBNation nation(&m_competition);
            nation.SetFilter("natCodeIOC=?", {entry->ioc});
            nation.Open();
            // A code of no nation is listed as it stands and counts nothing.
            const bool matched = !nation.IsEOF();
            // Creates the tally at the nation's first pilot. The pointer is used within this turn
            // of the loop only.
            Tally* tally = matched ? &m_championship[nation.m_natPk] : nullptr;
            // Settled before the row is written because the style depends on it. After three
            // pilots of a nation the others are still listed, in the colour of rows that do not
            // count.
            const bool counts = tally != nullptr && !tally->IsFull();
            const std::string style = text::Format("txt%d", counts ? 0 : kNotCountedColour);
            XmlNode row = table.AddChild("Row");
            row.AddNumberCell(1, rowCounter++, style);
            row.AddNumberCell(2, 1, style);
            row.AddStringCell(3, "WC", style);
            row.AddNumberCell(4, entry->rank, style);
            row.AddNumberCell(5, entry->number, style);
            row.AddStringCell(6, entry->name, style);
            row.AddStringCell(7, matched ? nation.m_natCode3 : entry->ioc, style);
            if (counts)
                tally->Count(entry->rank);
        }
        // One more than the number of pilots listed, and so at least 1 even for a file with
        // nothing but a header.
        m_championshipLength = rowCounter;
        return true;
    }

    void AddNations()
    {
        XmlNode table = AddWorksheet(m_root, "nations", kNationWidths, kNationHeader);
        // Joins the nations of both tallies: one found in either gets a row, one found in both
        // gets a single row, and rows follow the ascending key.
        std::set<int> keys;
        for (const auto& [key, tally] : m_series)
            if (tally.count != 0)
                keys.insert(key);
        for (const auto& [key, tally] : m_championship)
            if (tally.count != 0)
                keys.insert(key);
        const double S = m_seriesLength;
        const double W = m_championshipLength;
        CDBNation nation(&m_competition);
        for (const int key : keys) {
            const Tally series = m_series.contains(key) ? m_series.at(key) : Tally{};
            const Tally championship = m_championship.contains(key) ? m_championship.at(key) : Tally{};
            // A nation with fewer than three pilots is charged a list length for each missing one.
            const double V = (kCountedPerNation - series.count) * S + series.rankSum;
            const double F = (kCountedPerNation - championship.count) * W + championship.rankSum;
            // The series weighs twice as much as the championship, and a lower value is better.
            // The divisor is what a nation without any counted pilot would be charged, which
            // scales that case to 1000. With S = 21, W = 151, V = 28 and F = 30 the result is
            // 86000 / 579, about 149. W is at least 1, so the divisor is never 0.
            const double C = (2 * V + F) * 1000 / (6 * S + 3 * W);
            // Each pilot counted in the series beyond the number counted in the championship takes
            // off 50: three against one gives C - 100. The opposite case changes nothing.
            const double finalValue =
                series.count > championship.count ? C - 50.0 * (series.count - championship.count) : C;
            nation.OpenOne(key);
            XmlNode row = table.AddChild("Row");
            row.AddNumberCell(1, 0);
            row.AddStringCell(2, nation.IsEOF() ? "" : nation.m_natCode3);
            row.AddStringCell(3, nation.IsEOF() ? "" : nation.m_natName);
            row.AddNumberCell(4, series.count);
            row.AddNumberCell(5, std::lround(V));
            row.AddNumberCell(6, championship.count);
            row.AddNumberCell(7, std::lround(F));
            row.AddNumberCell(8, std::lround(C));
            row.AddNumberCell(9, std::lround(finalValue));
            nation.Close();
        }
    }

    Database& m_competition;
    Database& m_superFinal;
    const SuperFinalMode m_mode;
    XmlDoc m_doc;
    // A node of m_doc, to which the styles and each worksheet are added.
    XmlNode m_root;
    Tallies m_series;        // by the listed pilots' origin
    Tallies m_championship;  // by nation
    int m_seriesLength = 0;
    int m_championshipLength = 0;
};

// The super-final competition file, only read; nothing (after saying why) when it is missing or
// no competition file.
std::unique_ptr<SqliteDatabase> OpenSuperFinal(Database& competition)
{
    CDBComp comp(&competition);
    comp.Open();
    // Copied before the record is closed; a competition without a record gives an empty name,
    // reported below as a missing file.
    const std::string name = comp.IsEOF() ? std::string() : comp.m_comPrevDB;
    comp.Close();
    fs::path path(name);
    // A relative name is resolved against the folder of the competition file, not the working
    // directory.
    if (!name.empty() && path.is_relative())
        path = fs::path(competition.GetDatabaseName()).parent_path() / path;
    // With an error code the check does not throw, so a path that cannot be examined is reported
    // like a missing one.
    std::error_code error;
    if (name.empty() || !fs::is_regular_file(path, error)) {
        ShowMessage(text::Format("Super Final DB: '%s' does not exist.", path.string()), PromptIcon::Error);
        return nullptr;
    }
    // A database error in here and a missing table both end at the same message below.
    try {
        auto database = std::make_unique<SqliteDatabase>(path, SqliteDatabase::OpenMode::ReadOnly);
        if (database->HasTable("tblDatabaseInfo") && database->HasTable("tblCompetition") &&
            database->HasTable("qryOveralls"))
            return database;
    } catch (const DBException&) {
    }
    ShowMessage(text::Format("Super Final DB: '%s' is not an Aerotally competition file.", path.string()),
                PromptIcon::Error);
    return nullptr;
}

}  // namespace

SuperFinalRun::SuperFinalRun(Database& competition, const PassedCompetition& /*wholeCompetition*/,
                             const CompetitionFolder& folder, SuperFinalMode mode)
    : m_competition(competition), m_folder(folder), m_mode(mode)
{
}

SuperFinalRun::~SuperFinalRun() = default;

// Asks for everything that Write needs and writes nothing itself. False when the super-final file
// does not open or a file dialog is cancelled.
bool SuperFinalRun::Prepare()
{
    // The outcome is read from m_superFinal and not from this call, because the lambda answers
    // true even when no database was opened.
    RunShowingErrors([&] {
        m_superFinal = OpenSuperFinal(m_competition);
        return true;
    });
    if (m_superFinal == nullptr)
        return false;
    const bool selection = m_mode == SuperFinalMode::Selection;
    const std::optional<std::string> output =
        FileChooserService::Get().ChooseSave(superfinal::kSaveTitle, "Excel XML Files (*.xml)|*.xml||",
                                             m_folder.BuildPath(0, 0, selection ? "sfsel.xml" : "nattbl.xml"), "xml");
    if (!output)
        return false;
    m_output = *output;
    // Only the nations table uses a championship list; for a selection the path is left alone and
    // Build does not look at it.
    if (!selection) {
        const std::optional<std::string> chosen =
            FileChooserService::Get().ChooseOpen(superfinal::kChampionshipTitle, "Excel CSV Files (*.csv)|*.csv||");
        if (!chosen)
            return false;
        m_championship = *chosen;
    }
    return true;
}

// Call only after Prepare has answered true, since the super-final database is used without a
// check.
bool SuperFinalRun::Write()
{
    return RunShowingErrors([&] {
        SuperFinalWorkbook workbook(m_competition, *m_superFinal, m_mode);
        // Saving comes after a complete build, so a failure up to here leaves an existing output
        // file untouched.
        if (!workbook.Build(m_championship))
            return false;
        workbook.Save(m_output);
        return true;
    });
}

bool RunSuperFinal(Database& competition, const PassedCompetition& wholeCompetition, const CompetitionFolder& folder,
                   SuperFinalMode mode)
{
    SuperFinalRun run(competition, wholeCompetition, folder, mode);
    return run.Prepare() && run.Write();
}
