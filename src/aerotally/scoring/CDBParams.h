#pragma once
// A set of GAP scoring parameters (tblParams), named by tasks and events through their gapPk.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "aerotally/db/CDBObject.h"

class XmlNode;

class CDBParams : public CDBObject {
public:
    explicit CDBParams(Database* database);

    std::string GetDefaultSQL() const override { return "[tblParams]"; }
    void DoFieldExchange(FieldExchange& fx) override;
    // A new set: every value 0 but the time points of ES-only pilots (100%) and the speed rank
    // of the time validity (1).
    void InitFields() override;
    int GetPk() const override { return m_gapPk; }
    void SetPk(int key) override { m_gapPk = NewKey(key); }
    std::string GetPkName() const override { return "gapPk"; }
    std::string GetName() override { return "Parameters"; }
    std::string GetShortName() override { return "Parameters"; }
    // Every value but the key from another set.
    void CopyFrom(CDBObject& source) override;

    COleDateTimeSpan GetNominalTime() const { return COleDateTimeSpan(m_gapNomTime / 1440.0); }

    // ---- Exchange
    // The FS formula name of a formula id; a formula FS does not have (GAP 1998, the series
    // formulas 14, 15 and 17) maps to the nearest one FS has and adds a note for the scorer. Throws FileException
    // "Invalid Formula Type" outside 1 to 18.
    static std::string FsFormulaName(int formulaId, std::vector<std::string>& notes);
    // The formula id an FS formula name reads back to (GAP2014: 13 in a hang-gliding file, else
    // 12); any other "GAPyyyy" the nearest GAP formula of the discipline; none for other names.
    static std::optional<int> FsFormulaId(std::string_view name, bool hangGliding);
    // Appends "FsScoreFormula" for the current set (the final-glide incline and the arrival
    // altitude factor in thousandths; the pilots present turn the DNFs allowed into FS's
    // nominal launch). Throws as FsFormulaName, after appending.
    XmlNode ExportFs(const XmlNode& parent, int formulaId, int essIncline, int arrivalAltFactor, bool semicircleGoal,
                     int pilotsPresent, std::vector<std::string>& notes);
    // Adds set 1 from the element's "FsScoreFormula"; without that child nothing changes and
    // none is returned. pilotsPresent: the competition's pilots, of whom FS's nominal launch
    // is a share.
    XmlNode ImportFs(const XmlNode& fsElement, int formulaId, int pilotsPresent);
    // Appends "Params" with the set of that key.
    XmlNode ExportXml(const XmlNode& parent, int key);

    int m_gapPk;
    int m_gapMinDist;  // metres
    int m_gapNomDist;  // metres
    int m_gapNomGoal;  // percent
    int m_gapNomTime;  // minutes
    int m_gapNomLnch;
    int m_gapESOnly;  // percent
    bool m_gapESGoal;
    int m_gapTVRank;
    int m_gapJumpGun;  // factor + 100 x time limit
    int m_gapNormDQ;
    int m_gapThresh1;
    int m_gapThresh0;
    int m_gapUsage;
    bool m_gapFixedLO;
    int m_gapEarlyLO;
    int m_gapFixedDQ;  // thousandths
    int m_gapDist500;
    int m_gapStopGlide;
    int m_gapQuirks;
};
