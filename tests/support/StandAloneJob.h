#pragma once
// A job that runs outside a document (a test's or a benchmark's), with the list it is leased
// from: what a job that must hold a document's lease is given there.
#include <string>

#include "aerotally/doc/DocJobs.h"

class StandAloneJob : public DocJob {
public:
    // Its list is never stopped: the lease is always given.
    DocJobs::Lease Lease() { return *m_jobs.Take(*this); }

    std::string JobName() const override { return "Stand-alone job"; }
    void StopJob() override {}
    bool JobRunning() const override { return false; }
    void ReleaseDocument() override {}

private:
    DocJobs m_jobs;
};
