/*
 * Keeps one ready-made driver per device kind and hands each device operation to the one
 * m_SelectedKind points at. SetDevice makes the selection, CopyDevice takes it over from another
 * row, and Selected turns it into a pointer that the getters test for null first. While no kind is
 * selected they answer with a neutral value such as 0, -1, false or an empty string. The members
 * live as long as the object, so each keeps its own state while another is selected.
 */
#include "gps/MultiUSB.h"

#include "gps/Flymaster.h"
#include "gps/Galileo.h"
#include "gps/GarminUSB.h"
#include "gps/IQBasic.h"
#include "gps/Scanner.h"
#include "gps/TnVyd02.h"
#include "gps/USBDisk.h"

namespace {

// Every kind but Other has a member.
constexpr int kFirstKind = static_cast<int>(DeviceKind::Other) + 1;

bool IsMemberKind(DeviceKind kind)
{
    const int number = static_cast<int>(kind);
    return number >= kFirstKind && number < kDeviceKinds;
}

// Other has no slot, so the first kind after it gets index 0. The caller must rule Other out: it
// would give -1, which becomes a huge std::size_t.
std::size_t IndexOf(DeviceKind kind)
{
    return static_cast<std::size_t>(static_cast<int>(kind) - kFirstKind);
}

// The member to try when the member of a kind found no instrument on its converter; Other for
// none.
DeviceKind FallbackKind(DeviceKind kind)
{
    // The kinds returned here have no fallback of their own, so the loop in SetDevice ends after
    // two members at most.
    switch (kind) {
    case DeviceKind::Prolific: return DeviceKind::AnyClass;
    case DeviceKind::FtdiSerial: return DeviceKind::XCTrainerUsb;
    default: return DeviceKind::Other;
    }
}

}  // namespace

std::unique_ptr<GPS> MultiUSB::StandardMember(DeviceKind kind, bool safe)
{
    switch (kind) {
    case DeviceKind::GarminUsb: return std::make_unique<GarminUSB>(safe);
    case DeviceKind::Disk: return std::make_unique<USBDisk>(safe);
    case DeviceKind::FtdiSerial: return std::make_unique<Flymaster>(safe);
    case DeviceKind::Prolific: return std::make_unique<GalileoUSB>(safe);
    case DeviceKind::FlymasterUsb:
        if (safe)
            return std::make_unique<Flymaster>(safe);
        return std::make_unique<FlymasterUSB>(safe);
    case DeviceKind::AnyClass: return std::make_unique<IQBasic>(safe);
    case DeviceKind::XCTrainerUsb: return std::make_unique<XCTUsb>(safe);
    case DeviceKind::Scanner: return std::make_unique<Scanner>(safe, false);
    case DeviceKind::Other: break;
    }
    return nullptr;
}

MultiUSB::MultiUSB(bool safe) : MultiUSB(safe, &StandardMember) {}

// makeMember must return a driver for each kind it is asked for, because Member and SetDevice
// dereference the result without a test.
MultiUSB::MultiUSB(bool safe, const MemberFactory& makeMember) : GPS(safe)
{
    for (int number = kFirstKind; number < kDeviceKinds; ++number) {
        const auto kind = static_cast<DeviceKind>(number);
        m_Members[IndexOf(kind)] = makeMember(kind, safe);
    }
}

MultiUSB::~MultiUSB() = default;

GPS& MultiUSB::Member(DeviceKind kind) const
{
    // at() checks the range: for Other the index wraps round and std::out_of_range is thrown,
    // where Selected would return null.
    return *m_Members.at(IndexOf(kind));
}

GPS* MultiUSB::Selected() const
{
    return IsMemberKind(m_SelectedKind) ? m_Members[IndexOf(m_SelectedKind)].get() : nullptr;
}

int MultiUSB::GetSerialNo() const
{
    const GPS* member = Selected();
    return member != nullptr ? member->GetSerialNo() : 0;
}

std::string MultiUSB::GetDevInst() const
{
    const GPS* member = Selected();
    return member != nullptr ? member->GetDevInst() : std::string();
}

int MultiUSB::GetPortNumber() const
{
    const GPS* member = Selected();
    return member != nullptr ? member->GetPortNumber() : -1;
}

void MultiUSB::Reset()
{
    // The selection stays: the port monitor selects again when a device shows up.
    if (GPS* member = Selected())
        member->Reset();
}

std::string MultiUSB::GetPortLabel(PortRole role) const
{
    const GPS* member = Selected();
    return member != nullptr ? member->GetPortLabel(role) : std::string();
}

std::string MultiUSB::GetConnectedText(std::string& statusText)
{
    if (GPS* member = Selected())
        return member->GetConnectedText(statusText);
    statusText = "m_Type<0";
    return {};
}

bool MultiUSB::IsDevicePresent() const
{
    const GPS* member = Selected();
    return member != nullptr && member->IsDevicePresent();
}

bool MultiUSB::MatchesRole(ScannerRole role) const
{
    const GPS* member = Selected();
    return member != nullptr && member->MatchesRole(role);
}

bool MultiUSB::HasValidData() const
{
    const GPS* member = Selected();
    return member != nullptr && member->HasValidData();
}

void MultiUSB::SetTarget(std::weak_ptr<GPS> driver)
{
    // The target goes to the member selected now and is not passed on when SetDevice later picks
    // another, so the device has to be selected first.
    if (GPS* member = Selected())
        member->SetTarget(std::move(driver));
}

void MultiUSB::CopyDevice(const GPS& other)
{
    const auto* shared = dynamic_cast<const MultiUSB*>(&other);
    if (shared == nullptr)
        return;
    // The kind is taken over before Selected is called, so that both rows name the member of the
    // same kind and like is copied to like. If the other row has no selection, this one loses its
    // own.
    m_SelectedKind = shared->m_SelectedKind;
    GPS* member = Selected();
    const GPS* source = shared->Selected();
    if (member != nullptr && source != nullptr)
        member->CopyDevice(*source);
}

std::string MultiUSB::GetPortName(const std::string& name) const
{
    // A Garmin is opened through libusb and a disk by its folder: neither has a port.
    const GPS* member = Selected();
    if (member == nullptr || m_SelectedKind == DeviceKind::GarminUsb || m_SelectedKind == DeviceKind::Disk)
        return name;
    return member->GetPortName(name);
}

void MultiUSB::SetDevice(CSingleLock* lock, DeviceKind kind, const std::string& description,
                         const std::string& deviceId, int portNumber, bool ask)
{
    // For a Prolific cable the first pass tries that member; without a serial number the second
    // pass tries AnyClass, and then Other ends the loop. The last member tried stays selected even
    // if it found nothing. A call with Other leaves the earlier selection alone.
    while (IsMemberKind(kind)) {
        m_SelectedKind = kind;
        GPS& member = *Selected();
        // Cleared so that the number of an instrument found earlier cannot pass for an answer from
        // this one and stop the search.
        member.m_SerialNo = 0;
        member.SetDevice(lock, kind, description, deviceId, portNumber, ask);
        // A port that does not open leaves -1: no instrument either.
        if (member.GetSerialNo() > 0)
            return;
        kind = FallbackKind(kind);
    }
}
