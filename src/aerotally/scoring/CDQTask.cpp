/*
 * Binds the columns of two scoring queries to their row members and opens them filtered; the score
 * threshold is written into the filter text, while event and scoring keys are bound as parameters.
 */
#include "aerotally/scoring/CDQTask.h"

// ---- CDQTask

CDQTask::CDQTask(Database* database) : CDBTask(database)
{
    SetFieldCount(-1);
}

void CDQTask::DoFieldExchange(FieldExchange& fx)
{
    CDBTask::DoFieldExchange(fx);
    fx.Field("tasMaxDist", m_tasMaxDist);
    fx.Field("tasMaxScore", m_tasMaxScore);
}

void CDQTask::OpenScored(int eventKey)
{
    if (eventKey == 0) {
        OpenAllScored();
        return;
    }
    // The comparison is strict: a best score of 800 is left out, 801 counts.
    SetFilter(text::Format("tasMaxScore>%d and evtPk=?", kScoredAbove), {eventKey});
    Open();
}

void CDQTask::OpenAllScored()
{
    SetFilter(text::Format("tasMaxScore>%d", kScoredAbove));
    Open();
}

// ---- CDQEvtQual

void CDQEvtQual::DoFieldExchange(FieldExchange& fx)
{
    fx.Field("evtPk", m_evtPk);
    fx.Field("scrPk", m_scrPk);
    fx.Field("natCode", m_natCode, 255);
    fx.Field("sumQual", m_sumQual);
}

void CDQEvtQual::OpenForScoring(int scoringKey)
{
    SetFilter("scrPk=?", {scoringKey});
    Open();
}
