#pragma once
// A serial barcode scanner on a port row, which identifies pilots at check-in by the code on
// their card. The port monitor keeps the scanner's port open, collects a code each cycle, and
// pairs every slave row (type 26) with a master row (type 25), so that one scanner can serve
// several rows: a slave forwards its probe and its collection to its master.
#include <memory>
#include <string>

#include "gps/GPS.h"

class Scanner : public GPS {
public:
    Scanner(bool safe, bool slave);
    ~Scanner() override;

    // 9600 to 57600, "19200" selected; the port opens at 57600 whatever the list shows.
    SpeedList FillSpeedList(bool fast) const override;
    std::string GetTypeName() const override { return "Barcode Scanner"; }
    // True for the master type only, for a slave too.
    bool IsType(InstrumentType type) const override { return type == InstrumentType::BarcodeScanner; }
    DeviceKind GetPortKind() const override { return DeviceKind::Scanner; }
    int GetDefaultSpeed() const override { return 57600; }
    // Make "Barcode", model "Scanner", serial number 1. The port stays open between probes and is
    // opened again only for another port name (opening discards what waited in it). With a
    // partner, the partner answers.
    bool Probe(CSingleLock* lock, const std::string& portName) override;
    void Reset() override;
    // The code read since the last call (up to its carriage return; the characters of a code
    // whose carriage return has not come yet are kept for the next call), and the status
    // "Connected to <make> <model> (<port>)", "INACTIVE" in place of the port when none is open.
    std::string GetConnectedText(std::string& statusText) override;
    bool MatchesRole(ScannerRole role) const override
    {
        return role == ScannerRole::Any || role == (m_Slave ? ScannerRole::Slave : ScannerRole::Master);
    }
    void SetTarget(std::weak_ptr<GPS> driver) override;
    // Opens the port for a job, reads a code (25 ms time-outs) and closes the port.
    std::string ReadScanned(const std::string& portName) override;

    bool IsSlave() const { return m_Slave; }

private:
    // The partner's active driver while its row still has one; null otherwise.
    GPS* Partner(std::shared_ptr<GPS>& owner) const;
    // The characters waiting on the open port, up to a carriage return: a whole code, or "".
    std::string ReadCode();
    void ClosePort();

    bool m_Slave;
    std::weak_ptr<GPS> m_Partner;
    std::string m_OpenPort;
    std::string m_PendingCode;
};
