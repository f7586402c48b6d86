/*
 * Finds which USB socket a disk sits in by matching its product name against a list of disks taken
 * once, in the constructor. FindAddress first has FindKey settle the name, from the profile, the
 * only disk or the operator, then looks that name up in the same list. A disk plugged in later is
 * seen only by a new object.
 */
#include "aerotally/live/UsbAddressFinder.h"

#include <algorithm>

#include "aerotally/db/ChoicePrompt.h"
#include "devices/DeviceMgr.h"
#include "platform/Profile.h"
#include "platform/Prompt.h"
#include "platform/Text.h"

UsbAddressFinder::UsbAddressFinder(Profile& profile, UsbDeviceSource& devices) : m_profile(profile)
{
    for (UsbInstrument& device : devices.Present()) {
        // The limit counts disks only; other devices are skipped without using it up.
        if (m_disks.size() == kMaxDisks)
            break;
        if (device.kind == DeviceKind::Disk)
            m_disks.push_back(std::move(device));
    }
}

std::string UsbAddressFinder::KeyName(std::string_view description)
{
    // The last bracket is searched, so brackets inside the name survive: "Stick (2) (E:)" is cut
    // at position 9 and gives "Stick (2)".
    const std::size_t bracket = description.rfind(" (");
    if (bracket == std::string_view::npos || !description.ends_with(')'))
        return std::string(description);
    return std::string(description.substr(0, bracket));
}

std::string UsbAddressFinder::FindKey()
{
    const std::string remembered = m_profile.GetString(PortRowSettings::kSection, kKeyEntry);
    std::vector<std::string> names;
    for (const UsbInstrument& disk : m_disks) {
        std::string name = KeyName(disk.description);
        // Without the empty check, a disk with an empty name would match when nothing is
        // remembered.
        if (!remembered.empty() && name == remembered)
            return name;
        names.push_back(std::move(name));
    }
    if (names.empty()) {
        ShowMessage(kNoKeys, PromptIcon::Warning);
        return {};
    }
    std::size_t chosen = 0;
    if (names.size() > 1) {
        const int index = ChoicePromptService::Get().Choose(kChooseKey, names);
        // A cancelled choice returns before the write, so the remembered key stays as it was.
        if (index < 0 || index >= static_cast<int>(names.size()))
            return {};
        chosen = static_cast<std::size_t>(index);
    }
    // A single disk is remembered too, replacing a key that is not plugged in.
    m_profile.WriteString(PortRowSettings::kSection, kKeyEntry, names[chosen]);
    return names[chosen];
}

std::optional<std::string> UsbAddressFinder::FindAddress(int slot, const Addresses& known)
{
    const std::string key = FindKey();
    if (key.empty())
        return std::nullopt;
    const auto disk =
        std::ranges::find_if(m_disks, [&](const UsbInstrument& device) { return KeyName(device.description) == key; });
    if (disk == m_disks.end())
        return std::nullopt;
    // Slots count from 0 but are shown from 1: a match at index 2 warns about USB port 3.
    for (int other = 0; other < PortRowSettings::kUsbSlots; ++other)
        if (other != slot && known[static_cast<std::size_t>(other)] == disk->portAddress)
            ShowMessage(text::Format(kConflict, other + 1), PromptIcon::Warning);
    return disk->portAddress;
}
