#include "aerotally/scoring/FormulaFactory.h"

#include <algorithm>

#include "aerotally/scoring/CFormulaGAP.h"
#include "file/FileException.h"
#include "platform/Text.h"

namespace {

constexpr int kFirstId = 1;
constexpr int kLastId = 18;

using Maker = std::unique_ptr<CFormula> (*)(const FormulaProfile&, const FormulaTotals&, Database*);

template <typename Formula>
std::unique_ptr<CFormula> Make(const FormulaProfile& profile, const FormulaTotals& totals, Database* database)
{
    return std::make_unique<Formula>(profile, totals, database);
}

// One formula version: its class, constants, and the values it fixes in place of what the
// parameter set says (applied always, or only to an open totals row).
struct FormulaVersion {
    int id;
    Maker make;
    FormulaProfile profile;
    void (*fix)(FormulaTotals&) = nullptr;
    bool fixOnlyWhenOpen = false;
};

FormulaDefaults WithSelection(std::uint32_t pointsSelection)
{
    FormulaDefaults defaults;
    defaults.pointsSelection = pointsSelection;
    return defaults;
}

const FormulaVersion kVersions[] = {
    {1, &Make<CFormulaGAP98>, {0x245, 0x43C5, WithSelection(39)}},
};

}  // namespace

std::unique_ptr<CFormula> MakeFormula(int formulaId, const std::optional<FormulaTotals>& totals, Database* database)
{
    if (formulaId < kFirstId || formulaId > kLastId)
        throw FileException("Invalid Formula Type", 0);
    const auto version = std::find_if(std::begin(kVersions), std::end(kVersions),
                                      [&](const FormulaVersion& v) { return v.id == formulaId; });
    if (version == std::end(kVersions))
        throw FileException(text::Format("Formula type %d is not supported", formulaId), 0);
    FormulaTotals values = totals.value_or(FormulaTotals{});
    if (version->fix && (totals || !version->fixOnlyWhenOpen))
        version->fix(values);
    return version->make(version->profile, values, database);
}
