/*
 * Scores the overall standings of a summing and writes a page for each of its methods, then the
 * results index and the crib sheet. OutputOverall has Prepare count the methods, which sizes both
 * the progress and the crib entries, and then hands the object to the job. RunWorker sums and
 * writes method by method, leaving the crib rows in m_crib and any page failure in m_pageFailed.
 * FinishWork writes the index, and CloseWork turns the collected crib rows into a sheet or leaves
 * the present one alone.
 */
#include "aerotally/publish/OverallOutput.h"

#include "aerotally/db/Database.h"
#include "aerotally/publish/OverallPages.h"
#include "aerotally/publish/ResultsIndex.h"
#include "aerotally/records/competition/CDBComp.h"
#include "aerotally/records/competition/CDBEvent.h"
#include "aerotally/records/pilots/CDBPilot.h"
#include "aerotally/scoring/CDBScoring.h"
#include "aerotally/scoring/CDBSumming.h"
#include "aerotally/store/CompetitionFolder.h"
#include "platform/Clock.h"
#include "platform/Trace.h"

namespace {

// The methods of the summing at the level, in the order the worker numbers them.
void OpenMethods(CDQScoring& methods, int eventKey, const CDBSumming& summing)
{
    // Prepare and RunWorker both open the methods through here. The fixed sort gives a method the
    // same number in both, which is its index in m_crib.
    methods.SetSort("scrPk");
    methods.OpenForTarget(eventKey, summing.m_avaPk, summing.m_sumPk);
}

}  // namespace

OverallOutput::OverallOutput(Database& database, const CompetitionFolder& folder, int summingKey,
                             const PassedEvent& event, const KmzOptions& trackMap)
    : m_database(database), m_folder(folder), m_summingKey(summingKey), m_eventKey(event.Key()), m_trackMap(trackMap)
{
}

void OverallOutput::Prepare()
{
    CDBSumming summing(&m_database);
    summing.OpenOne(m_summingKey);
    CDQScoring methods(&m_database);
    OpenMethods(methods, m_eventKey, summing);
    // The count fixes the number of progress steps: 3 methods make 2 * 3 + 1 = 7.
    for (m_methods = 0; !methods.IsEOF(); methods.MoveNext())
        ++m_methods;
    methods.Close();
    summing.Close();
    // Starts with an empty entry per method; one that adds no crib rows stays empty and leaves no
    // trace in the sheet.
    m_crib.assign(static_cast<size_t>(m_methods), std::string());
}

std::string OverallOutput::CompetitionLabel(const std::string& shortName)
{
    // Without a comma find gives npos, and substr then takes the whole name. "Alps Open, Round 2"
    // becomes "Alps Open".
    return shortName.substr(0, shortName.find(','));
}

// Gives the leading part of each page heading: the shortened competition name for event key 0,
// otherwise the basic origin name of the event. A missing record gives an empty label.
std::string OverallOutput::ReadLabel()
{
    if (IsCompetition()) {
        CDBComp comp(&m_database);
        comp.Open();
        const std::string label = comp.IsEOF() ? std::string() : CompetitionLabel(comp.GetShortName());
        comp.Close();
        return label;
    }
    CDBEvent event(&m_database);
    event.OpenOne(m_eventKey);
    const std::string label = event.IsEOF() ? std::string() : event.GetOriginName(CDQOrigin::Field::Basic);
    event.Close();
    return label;
}

void OverallOutput::WriteIndex(ResultJob& job)
{
    ResultsIndexWriter index(m_database, m_folder, m_trackMap,
                             [&job](std::string warning) { job.Warn(std::move(warning)); });
    // The lambda limits the snapshot to the writing of the index; the read transaction has ended
    // before the outcome is reported to the job.
    const ResultsIndexWriter::Result written = [&] {
        const ReadTransaction snapshot(m_database);
        return index.Write(ResultsIndexWriter::Stamp(GetTimeNow()));
    }();
    if (!written.failed.empty()) {
        job.Log(text::Format("Couldn't write index %s\r\n", written.failed));
        job.NotWritten(written.failed);
    }
    // Files that were produced are registered even when another one failed.
    for (const std::string& path : written.produced)
        job.AddProducedFile(path);
    // The index's step is taken whether or not it was written, so the progress still reaches its
    // total.
    job.Step();
}

void OverallOutput::RunWorker(ResultJob& job, WorkerSlot slot)
{
    const double workerStart = GetTimeNow();
    job.SetStatus(slot, "");

    const std::string label = ReadLabel();
    const char* const wrote =
        IsCompetition() ? "Wrote overalls %s in %0.3f secs\r\n" : "Wrote event %s in %0.3f secs\r\n";
    const char* const failed = IsCompetition() ? "Couldn't write overalls %s\r\n" : "Couldn't write event %s\r\n";
    OverallPageWriter writer(m_database, [&job](std::string warning) { job.Warn(std::move(warning)); });
    // The pages name each pilot through the pilot map, which nothing else keeps current; no
    // task scoring reads it.
    job.Scorings().Write(m_database, [this] { CDBPilotMap(&m_database).RebuildForEvent(m_eventKey, 0); });
    CDBSumming summing(&m_database);
    summing.OpenOne(m_summingKey);
    CDQScoring method(&m_database);
    OpenMethods(method, m_eventKey, summing);
    // The bound on m_crib keeps a method added since Prepare from writing past the entries. A stop
    // is noticed between methods, so a page that has been started is finished first.
    for (size_t number = 0; !method.IsEOF() && number < m_crib.size() && !job.StopRequested();
         method.MoveNext(), ++number) {
        // The number also advances for a skipped method, which keeps it in line with m_crib.
        if (!slot.Handles(static_cast<int>(number)))
            continue;
        const double methodStart = GetTimeNow();
        const std::string heading = text::Format("%s (%s-%s)", label, summing.m_sumName, method.m_scrName);
        const std::string path = m_folder.GetHtmlPath(m_eventKey, 0, method.m_scrPk, ".htm");
        job.SetStatus(slot, text::Format("Scoring %s", heading));
        // Remembers whether the summing step was already reported, since an exception can come
        // before or after it.
        bool summed = false;
        bool written = false;
        try {
            // The summing has to come before the page, which reads the rows it leaves; its result
            // is the count of columns the page shows.
            const OverallPageSubject overall{m_eventKey, summing.ScoreOverall(method, m_eventKey, job.Scorings())};
            summed = true;
            for (const std::string& account : method.TakeNoPointsAccounts())
                job.Log(account);
            job.Step();
            job.SetStatus(slot, text::Format("Writing %s", heading));
            // The page from one snapshot of the standings, its rows' freshness paid for once.
            const ReadTransaction snapshot(m_database);
            // Either writer appends its crib rows to this method's own entry.
            written = method.GetTeamKind() != TeamKind::None
                          ? writer.WriteTeamOverallPage(m_crib[number], path, heading, summing, method, overall)
                          : writer.WriteOverallPage(m_crib[number], path, heading, summing, method, overall);
        } catch (const DBException& e) {
            // A method whose overall rows are missing ends its own page only.
            Trace("Summing %s: %s\r\n", heading, e.GetErrorMessage());
        }
        // When the summing itself failed, its step is made up here, so that each method handled
        // still accounts for two.
        if (!summed)
            job.Step();
        if (written) {
            job.Log(text::Format(wrote, path, GetTimeNow() - methodStart));
            job.AddProducedFile(path);
        } else {
            // One failed page is enough for CloseWork to keep the old crib sheet.
            m_pageFailed = true;
            job.Log(text::Format(failed, path));
            job.NotWritten(path);
        }
        job.Step();
    }
    method.Close();
    summing.Close();
    job.SetStatus(slot, text::Format("Finished in %0.3f secs", GetTimeNow() - workerStart));
}

void OverallOutput::FinishWork(ResultJob& job)
{
    WriteIndex(job);
}

void OverallOutput::CloseWork(ResultJob& job)
{
    // Method key 0 and the suffix "_cr.htm" set the sheet's path apart from the methods' pages.
    const std::string path = m_folder.GetHtmlPath(m_eventKey, 0, 0, "_cr.htm");
    // A page cut short leaves its method's places unknown: the sheet would lose them.
    if (m_pageFailed) {
        job.Warn(text::Format(kCribSheetKept, path));
        m_crib.clear();
        return;
    }
    ResultPageWriter writer(m_database, [&job](std::string warning) { job.Warn(std::move(warning)); });
    // The entries are joined in method order, each already a run of complete table rows.
    const bool written = writer.WritePage(path, "Crib Sheet", [this](Stream& stream) {
        stream.WriteString("<table>\r\n", "Write");
        for (const std::string& entry : m_crib)
            stream.WriteString(entry, "Write");
        stream.WriteString("</table>\r\n", "Write");
    });
    if (!written)
        job.NotWritten(path);
    m_crib.clear();
}

bool OutputOverall(ResultJob& job, std::unique_ptr<OverallOutput> output)
{
    // Must come before Steps, which would otherwise count the index alone.
    output->Prepare();
    // Read into a local first: within the call below, the pointer could be moved from before Steps
    // was evaluated.
    const int steps = output->Steps();
    // Overall summing edits its rows without the scoring lock, so the methods of a summing are
    // summed one after the other: one worker, whatever is asked.
    return job.Start(steps, 1, std::move(output));
}
