/*
 * Talks to Brauniger and Flytec instruments by writing "$PBR" sentences to the serial stream and
 * reading text replies from it. Identify fills in maker, model and serial number from the first
 * reply. The mode flag then selects a track from the unit's list or the last flight without one,
 * and both routes end in the same IGC reader. Airspace upload reads one reply per item sent, so
 * writes and reads have to stay in step.
 */
#include "gps/Galileo.h"

#include "file/SerialPort.h"
#include "platform/Clock.h"
#include "platform/Prompt.h"
#include "platform/Text.h"
#include "platform/Trace.h"

namespace {

// An instrument of another maker answers the identity request with a fix sentence.
constexpr std::string_view kFixSentence = "$GPGGA";
constexpr std::size_t kOwnerLength = 17;
constexpr std::size_t kAirspaceNameLength = 17;

// Flytec names its models by number, Brauniger by name.
bool IsFlytecModel(std::string_view model)
{
    return !model.empty() && model.front() >= '0' && model.front() <= '9';
}

// Family and generation of a model, in millions added to its serial number.
int SerialMillions(std::string_view model)
{
    if (IsFlytecModel(model)) {
        // The first digit picks the family and the third the generation: "6030" gives 60 + 3 = 63,
        // "5020" gives 50 + 2 = 52. The length test keeps model[2] in range.
        const int family = model.front() == '6' ? 60 : 50;
        return family + (model.size() >= 3 && model[2] == '3' ? 3 : 2);
    }
    // The plus is tested before the leading C, so a name with both lands in the 160 family. Length
    // sets the generation: "COMPEO" has 6 characters and gives 153, "COMPETINO" has 9 and gives
    // 152.
    const int family = model.ends_with('+') ? 160 : model.starts_with('C') ? 150 : 140;
    return family + (model.size() < 9 ? 3 : 2);
}

}  // namespace

Galileo::Galileo(bool safe, bool igcMode) : IGC(safe), m_IgcMode(igcMode) {}

bool Galileo::IsType(InstrumentType type) const
{
    if (m_IgcMode)
        return type == InstrumentType::BrauFlytecEmergency;
    return type == InstrumentType::Competino || type == InstrumentType::Compeo;
}

SpeedList Galileo::FillSpeedList(bool /*fast*/) const
{
    return {{{"57600", kSpeed}}, 0};
}

bool Galileo::Open(const std::string& portName, bool quiet)
{
    if (!IGC::Open(portName, quiet))
        return false;
    // The port is already open here, so a failed setup has to close it again before returning
    // false.
    try {
        m_Stream.SetPort({.speed = kSpeed, .receiveXonXoff = true, .sendXonXoff = true});
        m_Stream.SetTimeouts(1000, 1000, 0);
    } catch (const FileException& e) {
        Close();
        ReportException(e, quiet);
        m_SerialNo = -1;
        return false;
    }
    CurrentClock().Sleep(0.05);
    return true;
}

int Galileo::ComposeSerial(std::string_view model, long serial)
{
    return SerialInFamily(serial, SerialMillions(model));
}

void Galileo::Identify(const IdentifyOptions& options)
{
    if (!options.quick)
        CurrentClock().Sleep(0.05);
    m_Stream.WriteNmea("$PBRSNP,", "NMEA ReqInfo Write");
    std::string name;
    if (!m_Stream.GetUntil(name, ",", "NMEA ID read", options.quick))
        throw FileException("Fast NMEA ID read failed", 0);
    Trace("Identity reply %s\r\n", name);
    // Only the text up to the first comma has been read. The remainder of a fix sentence is read
    // and dropped, so that it can't be taken for a later reply.
    if (name == kFixSentence) {
        ReadField("\r\n", "Checksum read");
        m_MakerCode = 13;
        m_Make = "SkyTraxx";
        m_Model = "Thing";
        m_SerialNo = 1;
        m_SoftwareVersion = "3.47";
    } else {
        ReadIdentity();
    }
    CurrentClock().Sleep(0.2);
}

void Galileo::ReadIdentity()
{
    m_Model = text::FromCp1252(ReadField(",", "Instrument ID read"));
    std::string owner;
    // The owner is read by count, not up to a separator, so a comma inside the name does no harm.
    m_Stream.GetText(owner, kOwnerLength, "Owner read");
    ReadField(",", "Extra read");
    // For an all-blank owner the search gives npos, and npos + 1 wraps to 0, which erases the
    // whole text.
    owner.erase(owner.find_last_not_of(' ') + 1);
    m_Owner = text::FromCp1252(owner);
    const long serial = ReadNumber(",", "Serial No read");
    m_SoftwareVersion = text::FromCp1252(ReadField("*", "SW Ver read"));
    ReadField("\r\n", "Checksum read");
    Trace("Identity %s, %s, %d, %s\r\n", m_Model, m_Owner, serial, m_SoftwareVersion);
    const bool flytec = IsFlytecModel(m_Model);
    m_MakerCode = flytec ? 6 : 5;
    m_Make = flytec ? "Flytec" : "Brauniger";
    m_SerialNo = ComposeSerial(m_Model, serial);
}

void Galileo::ReadTrackList()
{
    if (m_IgcMode) {
        GPS::ReadTrackList();
        return;
    }
    CurrentClock().Sleep(0.05);
    m_Stream.WriteNmea("$PBRTL,", "NMEA ReqList Write");
    FlyGali::ReadTrackList();
}

void Galileo::DownloadTrack(int /*speed*/, ProgressBar* progress)
{
    CurrentClock().Sleep(0.05);
    if (m_IgcMode) {
        m_Stream.WriteNmea("$PBRIGC,", "NMEA ReqIGC Write");
    } else {
        // A negative selection has to be refused before it is used to look up the track entry.
        if (GetSelectedTrack() < 0)
            throw FileException("No track was selected", 0);
        m_Stream.WriteNmea(text::Format("$PBRTR,%02d", GetTrackEntry(GetSelectedTrack()).id), "NMEA ReqTrk Write");
    }
    ReadInstrumentIgc(progress);
    // Read without the filter, spikes stay in the flight: the operator is warned, the flight kept.
    if (Intake().TooManyRejects()) {
        AppendNote("Too many bad track points: the flight is kept as read\r\n");
        ShowMessage("Too many bad track points", PromptIcon::Warning);
    }
}

void Galileo::UploadAirspace(ProgressBar* progress, const std::string& /*baseName*/)
{
    SetProgressTarget(progress, 0, GetAirspaceCount() - 1);
    int index = 0;
    for (const Airspace* airspace = m_Airspace.GetHead(); airspace != nullptr;
         airspace = airspace->GetNext(), ++index) {
        // The format %-17s pads short names but doesn't cut long ones; this cut keeps the field at
        // 17 characters.
        const std::string name = FieldText(airspace->GetName()).substr(0, kAirspaceNameLength);
        const Sector* shape = airspace->GetShape();
        // The item's lines counted from 2 without writing them give its line count.
        const int lines = shape != nullptr ? shape->GetFlytecLine(m_Stream, 0, 2, false) : 0;
        if (lines <= 2) {
            AppendNote(text::Format("Airspace %s has no shape the instrument takes: not sent\r\n", name));
            ShowProgress(progress, index);
            continue;
        }
        // Both sentences carry the total, hence the count beforehand: a shape of 5 lines gives 7
        // and "$PBRCTRW,007,000,".
        for (const std::string& sentence : {text::Format("$PBRCTRW,%03d,000,%-17s,1000", lines, name),
                                            text::Format("$PBRCTRW,%03d,001,%-17s", lines, name)}) {
            m_Stream.WriteNmea(sentence, "NMEA CTR Write");
            Trace("%s\r\n", sentence);
        }
        shape->GetFlytecLine(m_Stream, lines, 2, true);
        // The unit's answer has no documented refusal form: the operator reads it in the log.
        const std::string reply = ReadField("\r\n", "NMEA Airsp End Ack read");
        Trace("%s\r\n", reply);
        AppendNote(text::Format("Airspace %s: %s\r\n", name, text::StripControl(text::FromCp1252(reply))));
        ShowProgress(progress, index);
    }
}
