#pragma once
// A combo box that shows a pick list as it is, and the pick list's view of the combo's choice.
#include <QComboBox>

#include "aerotally/db/PickList.h"

inline void FillFromPickList(QComboBox& combo, const PickList& list)
{
    combo.clear();
    for (const PickList::Entry& entry : list.entries)
        combo.addItem(QString::fromStdString(entry.text), entry.data);
    combo.setCurrentIndex(list.selected);
}

// The list with the combo's current index as its selection.
inline const PickList& TakeSelection(PickList& list, const QComboBox& combo)
{
    list.selected = combo.currentIndex();
    return list;
}
