#pragma once
// Builds the formula of a competition's formula version (comFormula, ids 1 to 18).
#include <memory>
#include <optional>

#include "aerotally/scoring/CFormula.h"

// The formula of the id for a task's totals row; without a row (the parameter form asking for a
// version's masks and defaults) the formula holds the values of a new parameter set. The caller
// owns the formula. Throws FileException "Invalid Formula Type" for an id outside 1 to 18.
std::unique_ptr<CFormula> MakeFormula(int formulaId, const std::optional<FormulaTotals>& totals, Database* database);
