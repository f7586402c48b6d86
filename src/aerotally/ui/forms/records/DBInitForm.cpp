/*
 * Shows a read-only summary of the competition: its short name as the heading, then a line for
 * each event with its place and dates. LoadControls gathers the whole text as formatted runs and
 * hands them over in one go, so nothing is edited or stored here.
 */
#include "aerotally/ui/forms/records/DBInitForm.h"

#include <QVBoxLayout>

#include "aerotally/records/competition/CDBComp.h"
#include "aerotally/records/competition/CDBEvent.h"
#include "aerotally/ui/forms/CtrlEdit.h"

namespace {

const QColor kBackground(236, 233, 216);

}  // namespace

CDBInitForm::CDBInitForm(QWidget* parent) : CDBObjectForm(parent)
{
    setObjectName("CDBInitForm");
    auto* layout = new QVBoxLayout(Body());
    layout->setContentsMargins(0, 0, 0, 0);
    m_text = new CCtrlRichEdit(Body());
    m_text->setObjectName("1337");
    m_text->setReadOnly(true);
    m_text->SetBackground(kBackground);
    layout->addWidget(m_text);
}

std::unique_ptr<CDBObject> CDBInitForm::CreateRecordset()
{
    return std::make_unique<CDBComp>(GetDatabase());
}

void CDBInitForm::LoadControls()
{
    CDBObject* competition = GetRecordset();
    if (competition == nullptr)
        return;
    // The competition file holds one competition row, whatever its key.
    if (competition->IsEOF())
        competition->Rewind();
    // An empty table leaves the heading blank, and the events are still listed.
    std::vector<TextRun> runs{{competition->IsEOF() ? std::string() : competition->GetShortName(), 15, true, false}};
    CDBEvent events(GetDatabase());
    // The order has to be set before Open, which runs the query.
    events.SetSort("evtPk");
    events.Open();
    for (; !events.IsEOF(); events.MoveNext()) {
        // Origin 0 is the unknown nation's row, not the event's place.
        const std::string name = events.m_oriPk != 0 ? events.GetOriginName(CDQOrigin::Field::Title) : std::string();
        runs.push_back({"\r\n" + name, 10, true, false});
        // The two formats form one bracketed range: the first opens the bracket and the second
        // closes it.
        runs.push_back({events.m_evtDateFrom.Format(" (%a %d %b %Y") + events.m_evtDateTo.Format(" - %a %d %b %Y)"), 10,
                        false, true});
    }
    events.Close();
    m_text->SetRuns(runs);
}
