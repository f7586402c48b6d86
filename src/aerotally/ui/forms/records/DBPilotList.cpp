#include "aerotally/ui/forms/records/DBPilotList.h"

#include <QLabel>
#include <QVBoxLayout>

CDBPilotList::CDBPilotList(QWidget* parent) : CBasicForm(parent)
{
    setObjectName("CDBPilotList");
    auto* layout = new QVBoxLayout(this);
    auto* hint = new QLabel(QString::fromUtf8(kHint.data(), static_cast<qsizetype>(kHint.size())), this);
    hint->setObjectName("hint");
    layout->addWidget(hint);
    layout->addStretch();
}
