#pragma once
// The adjustment of one result (tblAdjust): a penalty (a share of the pilot's own score or of
// the winner's, or absolute points) or an assistance (average points, or bonus points). The
// result's flag 0x8000 says that the row exists.
#include <string>
#include <string_view>

#include "aerotally/db/CDBObject.h"

class ExplorerLink;

class CDBAdjust : public CDBObject {
public:
    // adjType; the names are the key values of attribute 22.
    enum Kind { kNone = 0, kOwnPercent = 1, kWinnerPercent = 2, kPenaltyPoints = 3, kAverage = 4, kBonusPoints = 5 };
    static constexpr int kMissing = -9999;
    static constexpr std::string_view kMissingText = "MISSING ADJUSTMENT";
    // adjValue's units: a share of a score in thousandths of a percent, points in thousandths.
    static constexpr double kShareUnits = 100000;
    static constexpr double kPointUnits = 1000;

    explicit CDBAdjust(Database* database);

    std::string GetDefaultSQL() const override { return "[tblAdjust]"; }
    void DoFieldExchange(FieldExchange& fx) override;
    void InitFields() override;
    int GetPk() const override { return m_adjPk; }
    void SetPk(int key) override { m_adjPk = NewKey(key); }
    std::string GetPkName() const override { return "adjPk"; }
    std::string GetName() override { return m_adjComment; }
    std::string GetShortName() override { return m_adjComment; }
    // From the result the explorer adds the adjustment to.
    void CopyFrom(CDBObject& source) override;

    void OpenForResult(int resultKey);
    // The explorer's adjustment command on a result: a result with an adjustment loses it, its
    // flag and the average-points flag; one without gets an empty adjustment and the flag, in
    // one transaction; the explorer hears of it (AdjustmentChanged) once committed. The new
    // adjustment's key; 0 when it was removed or the result does not exist.
    static int ToggleForResult(Database& database, ExplorerLink* explorer, int resultKey);
    // The adjusted score (thousandths of a point) given the winner's; kMissing on an empty set.
    int Apply(int score, int winner) const;
    // The adjustment as an FS file holds a penalty: a share of the pilot's own score (1 is all of
    // it) and points off, a bonus as points below 0. A share of the winner's score is points
    // off the winner's (thousandths); average points are no penalty.
    struct FsPenalty {
        double share = 0;
        double points = 0;
    };
    FsPenalty GetFsPenalty(int winner) const;
    // "-10% of own points", "+20 absolute points", ...; kMissingText on an empty set.
    std::string GetText() const;
    // The bonus format for assistance kinds, else the penalty format, with the value.
    std::string FormatByType(std::string_view bonus, std::string_view penalty, int value) const;

    int m_adjPk;
    int m_resPk;
    int m_adjType;
    int m_adjValue;
    std::string m_adjComment;
};

// An adjustment with its event, task, pilot and competition number (qryAdjust).
class CDQAdjust : public CDBAdjust {
public:
    explicit CDQAdjust(Database* database);

    std::string GetDefaultSQL() const override { return "[qryAdjust]"; }
    void DoFieldExchange(FieldExchange& fx) override;
    void InitFields() override;

    int m_evtPk;
    int m_tasPk;
    int m_pilPk;
    int m_pilCompId;
};
