/*
 * Carries pick lists between records and combo boxes. A list is filled by a record and shown;
 * later the combo's index is written back into the same list, from which the record code works out
 * the choice.
 */
#include "aerotally/ui/forms/PickCombo.h"

#include "aerotally/records/competition/CDBAttribute.h"

std::string AttributeLabel(Database* database, int attPk)
{
    CDBAttribute attribute(database);
    attribute.OpenOne(attPk);
    // An attribute that is not found leaves just ":".
    return (attribute.IsEOF() ? std::string() : attribute.m_attName) + ":";
}

void ShowPickList(QComboBox& combo, const PickList& list)
{
    combo.clear();
    for (const PickList::Entry& entry : list.entries)
        combo.addItem(QString::fromStdString(entry.text), entry.data);
    combo.setCurrentIndex(list.selected);
}

PickList& TakeSelection(const QComboBox& combo, PickList& list)
{
    // Qt gives -1 when nothing is selected.
    list.selected = combo.currentIndex();
    return list;
}

void KeyValueCombo::Load(Database* database, int selectedNumber)
{
    // The entries must outlive this call: Selected interprets the combo's index by them.
    CDBAttrKeyVal::FillCombo(database, m_entries, m_list, selectedNumber, m_withNone ? NoneItem::Offer : NoneItem::Omit,
                             m_rowSource);
    ShowPickList(m_combo, m_entries);
}

int KeyValueCombo::Selected()
{
    return CDBAttrKeyVal::GetComboSel(TakeSelection(m_combo, m_entries));
}
