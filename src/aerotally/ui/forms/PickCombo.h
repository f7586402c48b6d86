#pragma once
// Combo boxes that show the pick lists the records fill.
#include <QComboBox>
#include <string>

#include "aerotally/db/PickList.h"

class Database;

// The name of the attribute followed by ":", the label of its list.
std::string AttributeLabel(Database* database, int attPk);
// Replaces the combo's items by the list's, its selection current.
void ShowPickList(QComboBox& combo, const PickList& list);
// The list with the combo's current selection, for the records' GetComboSel.
PickList& TakeSelection(const QComboBox& combo, PickList& list);

// A combo of the labels of one coded column (a list of tblAttrKeyValue, or a saved query of
// part of one), carrying the numbers.
class KeyValueCombo {
public:
    KeyValueCombo(QComboBox& combo, int list, bool withNone, std::string rowSource = {})
        : m_combo(combo), m_list(list), m_withNone(withNone), m_rowSource(std::move(rowSource))
    {
    }

    void Load(Database* database, int selectedNumber);
    // The chosen number; 0 for the empty item, -1 with no selection.
    int Selected();
    QComboBox& Combo() const { return m_combo; }

private:
    QComboBox& m_combo;
    int m_list;
    bool m_withNone;
    std::string m_rowSource;
    PickList m_entries;
};
