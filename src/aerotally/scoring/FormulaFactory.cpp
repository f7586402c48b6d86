/*
 * Maps a formula id to a class and the constant profile handed to its constructor. The defaults
 * are built up from kRoot by small functions that copy a base and change some fields, and the
 * profiles and the version table are filled from them. MakeFormula checks the id, picks the table
 * entry and lets its maker construct the formula.
 */
#include "aerotally/scoring/FormulaFactory.h"

#include <iterator>

#include "aerotally/scoring/CFormulaGAPVYD.h"
#include "aerotally/scoring/CFormulaVYD.h"
#include "file/FileException.h"

namespace {

constexpr int kFirstId = 1;
constexpr int kLastId = 18;

using Maker = std::unique_ptr<CFormula> (*)(const FormulaProfile&, const FormulaTotals&, Database*);

// Gives every formula class a maker of the same function pointer type, so that classes with
// different constructors' bodies can sit in one table.
template <typename Formula>
std::unique_ptr<CFormula> Make(const FormulaProfile& profile, const FormulaTotals& totals, Database* database)
{
    return std::make_unique<Formula>(profile, totals, database);
}

// One formula version: its class and constants. The values a version fixes in place of what the
// parameter set says are set by its class.
struct FormulaVersion {
    Maker make;
    FormulaProfile profile;
};

// The defaults of a version: those of its base with changes.
FormulaDefaults With(FormulaDefaults defaults, std::uint32_t pointsSelection)
{
    // The defaults came in by value, so the base they were copied from keeps its own selection.
    defaults.pointsSelection = pointsSelection;
    return defaults;
}

// Must stay above the profiles and the table: namespace-scope objects of one source file are
// initialised from top to bottom, and those below copy this one.
const FormulaDefaults kRoot;

FormulaDefaults Gap14H()
{
    FormulaDefaults d = With(kRoot, 43);
    d.dnfsAllowed = 5;
    d.jumpTheGunFactor = 3;
    d.jumpTheGunLimit = 300;
    d.timeLostAtES = 20;
    d.normalisation = 1;
    d.stopGlideRatio = 5;
    return d;
}

FormulaDefaults Vyd09()
{
    FormulaDefaults d = With(kRoot, 27);
    d.threshold1000 = 700;
    d.threshold0 = 200;
    return d;
}

FormulaDefaults Vyd10()
{
    FormulaDefaults d = With(kRoot, 11);
    d.dnfsAllowed = 5;
    d.normalisation = 2;
    d.leadOutBoost = 100;
    d.stopGlideRatio = 2;
    return d;
}

FormulaDefaults Vyd12()
{
    FormulaDefaults d = Vyd10();
    d.normalisation = 0;
    return d;
}

FormulaDefaults Vyd13()
{
    // Builds on Vyd12, which builds on Vyd10, so a change to Vyd10 reaches all three. What remains
    // here is 5 allowed DNFs, a lead-out boost of 100, normalisation 0 and a stop glide ratio of
    // 4.
    FormulaDefaults d = With(Vyd12(), 139);
    d.stopGlideRatio = 4;
    return d;
}

const FormulaProfile kGap98{0x245, 0x43C5, With(kRoot, 39)};
// Shared by ids 11, 12 and 14 to 18, so an edit here changes all of them; ids 11 and 14 also share
// their class.
const FormulaProfile kVyd13{0x10081, 0x1FBD7, Vyd13()};
const FormulaProfile kVyd07{0, 0x4000, kRoot};

// By formula id - 1.
const FormulaVersion kVersions[] = {
    {&Make<CFormulaGAP98>, kGap98},
    {&Make<CFormulaGAP00>, kGap98},
    {&Make<CFormulaGAP02>, {0x285, 0x63C5, With(kRoot, 43)}},
    {&Make<CFormulaGAPOZ>, {0x101, 0x43C1, With(kRoot, 19)}},
    {&Make<CFormulaGAP07>, {0x10BDF, 0x1EBDF, With(kRoot, 43)}},
    {&Make<CFormulaVYD07>, kVyd07},
    {&Make<CFormulaVYD08>, kVyd07},
    {&Make<CFormulaVYD09>, {0x10181, 0x16BE7, Vyd09()}},
    {&Make<CFormulaVYD10>, {0x10091, 0x1EBD7, Vyd10()}},
    {&Make<CFormulaVYD12>, {0x10081, 0x1EBD7, Vyd12()}},
    {&Make<CFormulaVYD13>, kVyd13},
    {&Make<CFormulaGAP14P>, kVyd13},
    {&Make<CFormulaGAP14H>, {0x10281, 0x1EBD7, Gap14H()}},
    {&Make<CFormulaVYD13>, kVyd13},
    {&Make<CFormulaVYD16>, kVyd13},
    {&Make<CFormulaGAP16P>, kVyd13},
    {&Make<CFormulaVYD17>, kVyd13},
    {&Make<CFormulaGAP17P>, kVyd13},
};
// The position in the table is the id, so a new version goes at the end together with a higher
// kLastId. This check catches a wrong count but not a wrong order.
static_assert(std::size(kVersions) == kLastId - kFirstId + 1);

}  // namespace

std::unique_ptr<CFormula> MakeFormula(int formulaId, const std::optional<FormulaTotals>& totals, Database* database)
{
    if (formulaId < kFirstId || formulaId > kLastId)
        throw FileException("Invalid Formula Type", 0);
    // Id 6 reads index 5, the 2007 formula; the range check above keeps the index inside the
    // table.
    const FormulaVersion& version = kVersions[formulaId - kFirstId];
    return version.make(version.profile, totals.value_or(FormulaTotals{}), database);
}
