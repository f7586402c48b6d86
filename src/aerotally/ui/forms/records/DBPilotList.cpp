/*
 * Stacks one hint label above a stretch, which takes the spare height and keeps the text at the
 * top.
 */
#include "aerotally/ui/forms/records/DBPilotList.h"

#include <QLabel>
#include <QVBoxLayout>

#include "aerotally/ui/forms/QtText.h"

CDBPilotList::CDBPilotList(QWidget* parent) : CBasicForm(parent)
{
    setObjectName("CDBPilotList");
    auto* layout = new QVBoxLayout(this);
    auto* hint = new QLabel(ToQString(kHint), this);
    hint->setObjectName("hint");
    layout->addWidget(hint);
    layout->addStretch();
}
