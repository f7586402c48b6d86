#pragma once
// The driver of a "Shared USB" row (type 23): a row bound to one USB slot that serves whichever
// supported instrument is plugged in there. It owns one driver per device kind of the USB
// enumeration and passes each device operation to the one of the kind the port monitor
// reported; jobs run on that member (GetActiveDriver).
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "gps/GPS.h"

class MultiUSB : public GPS {
public:
    // Makes the member of a device kind (every kind but Other); tests give recording fakes.
    using MemberFactory = std::function<std::unique_ptr<GPS>(DeviceKind kind, bool safe)>;

    explicit MultiUSB(bool safe);
    MultiUSB(bool safe, const MemberFactory& makeMember);
    ~MultiUSB() override;

    // The program's members: Garmin USB, USB disk, Flymaster on the FTDI converter, the
    // Brauniger/Flytec cable, Flymaster USB (its serial protocol with the safe flag), IQ Basic,
    // XC-Trainer USB, and a master barcode scanner.
    static std::unique_ptr<GPS> StandardMember(DeviceKind kind, bool safe);

    // The selected device kind; Other while none is.
    DeviceKind GetSelectedKind() const { return m_SelectedKind; }
    // The member of a kind (not Other).
    GPS& Member(DeviceKind kind) const;

    GPS* GetActiveDriver() override { return Selected(); }
    int GetSerialNo() const override;
    std::string GetDevInst() const override;
    int GetPortNumber() const override;
    void Reset() override;
    std::string GetPortLabel(PortRole role) const override;
    // Without a device the status text is "m_Type<0".
    std::string GetConnectedText(std::string& statusText) override;
    bool IsDevicePresent() const override;
    bool MatchesRole(ScannerRole role) const override;
    bool HasValidData() const override;
    // Without a device: nothing (the forms pair only rows that have one).
    void SetTarget(std::weak_ptr<GPS> driver) override;
    void CopyDevice(const GPS& other) override;
    std::string GetPortName(const std::string& name) const override;
    // Selects the kind and lets its member take the device. A Prolific cable without a
    // Brauniger/Flytec answer is tried as an IQ Basic, an FTDI cable without a Flymaster answer
    // as an XC-Trainer.
    void SetDevice(CSingleLock* lock, DeviceKind kind, const std::string& description, const std::string& deviceId,
                   int portNumber, bool ask) override;

    bool IsType(InstrumentType type) const override { return type == InstrumentType::SharedUSB; }
    // Takes a device of any kind; its own port kind is none in particular.
    bool IsPortKind(DeviceKind /*kind*/) const override { return true; }
    DeviceKind GetPortKind() const override { return DeviceKind::Other; }
    std::string GetTypeName() const override { return "Shared USB"; }

private:
    GPS* Selected() const;

    std::array<std::unique_ptr<GPS>, kDeviceKinds - 1> m_Members;  // by kind, from the first after Other
    DeviceKind m_SelectedKind = DeviceKind::Other;
};
