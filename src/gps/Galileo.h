#pragma once
// Brauniger and Flytec instruments on a serial port, and the same instruments on the serial port
// of their USB cable: identification by "$PBRSNP", the track list by "$PBRTL", a flight as IGC
// text ("$PBRTR" for a listed track, "$PBRIGC" for the last flight in IGC mode) and airspace
// upload as "$PBRCTRW" items. Waypoint upload and the track-list sentences come from FlyGali.
#include <string>
#include <string_view>

#include "gps/IGC.h"
#include "gps/InstrumentFactory.h"

class Galileo : public IGC {
public:
    // igcMode: the unit hands over its last flight as IGC text without a track list.
    Galileo(bool safe, bool igcMode);

    std::string GetTypeName() const override { return "Brauniger/Flytec"; }
    bool IsType(InstrumentType type) const override;
    SpeedList FillSpeedList(bool fast) const override;
    int GetDefaultSpeed() const override { return kSpeed; }
    // 57600 8N1 with XON/XOFF both ways.
    bool Open(const std::string& portName, bool quiet) override;
    void Identify(const IdentifyOptions& options) override;
    // In IGC mode one track, selected; otherwise the unit's list.
    void ReadTrackList() override;
    void DownloadTrack(int speed, ProgressBar* progress) override;
    // Each airspace as one "$PBRCTRW" item; the unit's answer to each goes into the notes.
    void UploadAirspace(ProgressBar* progress, const std::string& baseName) override;

    bool IsIgcMode() const { return m_IgcMode; }
    // The serial number of a unit of the model: Flytec models (a leading digit) and Brauniger
    // models add their family and generation in millions (SerialInFamily).
    static int ComposeSerial(std::string_view model, long serial);

    std::string m_Owner;

private:
    static constexpr int kSpeed = 57600;
    // Reads the rest of an identity reply: model, owner, serial number and version.
    void ReadIdentity();

    bool m_IgcMode;
};

// The instrument on the Prolific serial converter of its USB cable, whose port the device
// description names.
class GalileoUSB : public Galileo {
public:
    explicit GalileoUSB(bool safe) : Galileo(safe, false) {}

    bool IsType(InstrumentType type) const override { return type == InstrumentType::BrauFlytecUSB; }
    DeviceKind GetPortKind() const override { return DeviceKind::Prolific; }
};
