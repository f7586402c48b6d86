/*
 * Works out a pilot's speed-section time and puts result rows into the two orders the formulas
 * walk. Both orders come from one filter-and-sort helper and hold pointers into the caller's rows,
 * which must outlive them and stay in place.
 */
#include "aerotally/scoring/FormulaInputs.h"

#include <algorithm>
#include <cmath>
#include <tuple>

double FormulaRow::SpeedSeconds() const
{
    // Date-times are fractions of a day, so a difference can fall just beside a whole second;
    // rounding makes 3599.9999 count as 3600.
    return std::round((resESTime - resSSTime).GetTotalSeconds());
}

namespace {

template <typename Keep, typename Before>
std::vector<const FormulaRow*> Ordered(std::span<const FormulaRow> rows, Keep keep, Before before)
{
    std::vector<const FormulaRow*> ordered;
    for (const FormulaRow& row : rows)
        if (keep(row))
            ordered.push_back(&row);
    std::stable_sort(ordered.begin(), ordered.end(),
                     [&](const FormulaRow* a, const FormulaRow* b) { return before(*a, *b); });
    return ordered;
}

}  // namespace

std::vector<const FormulaRow*> FlownByDistance(std::span<const FormulaRow> rows)
{
    return Ordered(
        rows, [](const FormulaRow& row) { return row.HasFlown(); },
        [](const FormulaRow& a, const FormulaRow& b) {
            // The pilot key comes last to settle ties, so equal distances and times give the same
            // order however the rows arrive.
            return std::tuple(a.resDistance, a.resESTime.GetValue(), a.pilPk) <
                   std::tuple(b.resDistance, b.resESTime.GetValue(), b.pilPk);
        });
}

std::vector<const FormulaRow*> ReachedESByTime(std::span<const FormulaRow> rows)
{
    return Ordered(
        rows, [](const FormulaRow& row) { return row.ReachedES(); },
        [](const FormulaRow& a, const FormulaRow& b) {
            return std::tuple(a.resESTime.GetValue(), a.pilPk) < std::tuple(b.resESTime.GetValue(), b.pilPk);
        });
}
