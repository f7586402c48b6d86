#pragma once
// A Garmin unit on the far side of a pseudo-terminal: its exchanges as byte-exact scripts of
// frames, each packet acknowledged by its receiver.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/SimulatedInstrument.h"
#include "support/instruments/GarminEncoder.h"

namespace instruments::garmin {

// The driver sends a packet; the unit acknowledges it.
inline void Receives(SimulatedInstrument& unit, std::uint8_t id, std::string_view data)
{
    unit.Expect(Frame(id, data)).Send(Ack(id));
}

// The unit sends a packet; the driver acknowledges it.
inline void Sends(SimulatedInstrument& unit, std::uint8_t id, std::string_view data)
{
    unit.Send(Frame(id, data)).Expect(Ack(id));
}

// The product request and the unit's answer.
inline void Identifies(SimulatedInstrument& unit, unsigned product, int version, std::string_view description)
{
    unit.Pause(0);
    Receives(unit, 254, std::string(1, ' '));
    Sends(unit, 255, ProductData(product, version, description));
}

// A whole download of records: command, count, records of their packet ids, closing packet.
inline void Downloads(SimulatedInstrument& unit, int command,
                      const std::vector<std::pair<std::uint8_t, std::string>>& records)
{
    Receives(unit, 10, std::string{static_cast<char>(command), '\0'});
    Sends(unit, 27, Little16(static_cast<unsigned>(records.size())));
    for (const auto& [id, record] : records)
        Sends(unit, id, record);
    Sends(unit, 12, Little16(static_cast<unsigned>(command)));
}

}  // namespace instruments::garmin
