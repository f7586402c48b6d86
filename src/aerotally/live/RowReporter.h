#pragma once
// What the port rows' workers and the port monitor tell the form of the rows. Both run on
// threads of their own and never touch the form: they report values through these interfaces,
// which the form implements by queueing them to its own thread (and dropping them once it has
// gone).
#include <string>
#include <vector>

#include "gps/GPS.h"

// The lamp of a row: idle or not connected, done, working, failed or waiting, instrument
// recognised. Keep leaves the lamp as it is.
enum class RowLamp { Keep = -1, Grey = 0, Green = 1, Amber = 2, Red = 3, Cyan = 4 };

// A row's work reports through this.
class RowReporter {
public:
    virtual ~RowReporter() = default;
    virtual void SetStatus(int row, const std::string& text, RowLamp lamp) = 0;
    virtual void SetProgressRange(int row, int low, int high) = 0;
    virtual void SetProgress(int row, int position) = 0;
    virtual void AddLogRow(const std::vector<std::string>& columns) = 0;
    // The row's own controls (button, port and type lists) take input again, or stop taking it.
    virtual void EnableRow(int row, bool enable) = 0;
};

// What the port monitor found on a row.
enum class RowConnection { None = 0, Connected = 1, ScannerReady = 2 };

class PortMonitorSink {
public:
    virtual ~PortMonitorSink() = default;
    // The row's connection with its status text; pilotKey is the instrument's pilot (negative:
    // found by a live tracker, 0: none).
    virtual void ReportConnection(int row, const std::string& text, RowConnection state, int pilotKey) = 0;
    // A code read by the scanner on the row.
    virtual void RowMessage(int row, const std::string& code) = 0;
};

// A row's progress bar for the drivers, reported through the row's reporter.
class RowProgress : public ProgressBar {
public:
    RowProgress(RowReporter& reporter, int row) : m_reporter(reporter), m_row(row) {}
    void SetRange(int low, int high) override { m_reporter.SetProgressRange(m_row, low, high); }
    void SetPos(int position) override { m_reporter.SetProgress(m_row, position); }

private:
    RowReporter& m_reporter;
    int m_row;
};
