/*
 * Collects barcodes from a serial port that stays open between calls. Probe opens the port and
 * records its name in m_OpenPort, and GetConnectedText then gathers characters through ReadCode,
 * which keeps an unfinished code in m_PendingCode. With a partner set, both calls go to the
 * partner instead and the own port is left alone. ReadScanned works apart from this cycle and
 * leaves the port closed, so the next Probe opens it again.
 */
#include "gps/Scanner.h"

#include "platform/Text.h"

Scanner::Scanner(bool safe, bool slave) : GPS(safe), m_Slave(slave)
{
    Reset();
}

Scanner::~Scanner() = default;

SpeedList Scanner::FillSpeedList(bool /*fast*/) const
{
    return {{{"9600", 9600}, {"19200", 19200}, {"38400", 38400}, {"57600", 57600}}, 1};
}

void Scanner::Reset()
{
    GPS::Reset();
    ClosePort();
}

void Scanner::ClosePort()
{
    GPS::Close();
    m_OpenPort.clear();
    // Half a code from the old connection must not be joined to characters from the next one.
    m_PendingCode.clear();
}

// The caller holds owner for as long as it uses the returned pointer, since m_Partner alone does
// not keep the driver alive. A scanner that is its own target counts as having no partner, or its
// calls would recurse without end.
GPS* Scanner::Partner(std::shared_ptr<GPS>& owner) const
{
    owner = m_Partner.lock();
    GPS* partner = owner ? owner->GetActiveDriver() : nullptr;
    return partner != this ? partner : nullptr;
}

void Scanner::SetTarget(std::weak_ptr<GPS> driver)
{
    m_Partner = std::move(driver);
}

bool Scanner::Probe(CSingleLock* lock, const std::string& portName)
{
    m_Make = "Barcode";
    m_Model = "Scanner";
    m_SerialNo = 1;
    std::shared_ptr<GPS> owner;
    if (GPS* partner = Partner(owner))
        return partner->Probe(lock, portName);
    if (portName != m_OpenPort) {
        ClosePort();
        if (GPS::Open(portName, true))
            m_OpenPort = portName;
    }
    if (m_OpenPort.empty())
        return false;
    if (GPS::SetTimeouts(100, 100, -1, true))
        return true;
    ClosePort();
    return false;
}

std::string Scanner::ReadCode()
{
    char c = 0;
    // If "12" waits now and "34\r" comes later, this call returns "" and the next one "1234".
    // Anything after the carriage return stays in the stream for the following call.
    while (m_Stream.GetChar(c, "Read Scanned", true)) {
        if (c == '\r') {
            std::string code;
            code.swap(m_PendingCode);
            return code;
        }
        // A scanner set to end its codes with CR LF: the LF starts no code.
        if (c != '\n' || !m_PendingCode.empty())
            m_PendingCode += c;
        // A code is a line; endless bytes without one are noise, not a code.
        if (m_PendingCode.size() > Stream::kUntilLimit)
            m_PendingCode.clear();
    }
    return {};
}

std::string Scanner::GetConnectedText(std::string& statusText)
{
    std::shared_ptr<GPS> owner;
    if (GPS* partner = Partner(owner))
        return partner->GetConnectedText(statusText);
    const std::string code = m_OpenPort.empty() ? std::string() : ReadCode();
    statusText = text::Format("Connected to %s %s (%s)", m_Make, m_Model, m_OpenPort.empty() ? "INACTIVE" : m_OpenPort);
    return code;
}

std::string Scanner::ReadScanned(const std::string& portName)
{
    // Gives up the port that Probe may hold, before it is opened again under the job's settings.
    ClosePort();
    if (!GPS::Open(portName, false))
        return {};
    std::string code;
    if (GPS::SetTimeouts(25, 25, -1, true))
        code = ReadCode();
    ClosePort();
    return code;
}
