// IGC files: any bytes read whole and in pieces give the same flight; a flight read and
// written back reads again with the same fixes, times and header texts.
#include <cmath>

#include "FuzzSupport.h"
#include "file/FileException.h"
#include "gps/IGCFile.h"
#include "platform/Text.h"

namespace {

std::unique_ptr<IGCFile> Read(std::string_view bytes, std::size_t chunk)
{
    auto device = std::make_shared<MemoryDevice>();
    fuzz::Feed(*device, bytes, chunk);
    auto file = std::make_unique<IGCFile>("fuzz.igc");
    file->GetStream().Attach(std::make_unique<MemoryChannel>(device), "fuzz.igc");
    try {
        file->ReadIgc({});
    } catch (const FileException&) {
        return nullptr;
    }
    return file;
}

double Seconds(const TrackPoint& fix)
{
    return fix.GetTime().GetValue() * 86400.0 + fix.m_Nanoseconds / 1e9;
}

// The same fixes; exact when both came from one text, else within what the writer keeps
// (tenths of a second, thousandths of a minute and the extension digit).
void CheckSameFixes(const IGCFile& a, const IGCFile& b, bool exact)
{
    FUZZ_CHECK(a.GetFlight().GetCount() == b.GetFlight().GetCount());
    const double timeTolerance = exact ? 0.0 : 0.06;
    const double placeTolerance = exact ? 0.0 : 1e-8;
    auto* p = static_cast<const TrackPoint*>(a.GetFlight().GetHead());
    auto* q = static_cast<const TrackPoint*>(b.GetFlight().GetHead());
    for (; p != nullptr && q != nullptr; p = p->GetNext(), q = q->GetNext()) {
        FUZZ_CHECK(std::abs(Seconds(*p) - Seconds(*q)) <= timeTolerance);
        FUZZ_CHECK(std::abs(p->GetPosition().Lat() - q->GetPosition().Lat()) <= placeTolerance);
        FUZZ_CHECK(std::abs(p->GetPosition().Lon() - q->GetPosition().Lon()) <= placeTolerance);
        FUZZ_CHECK(p->m_BaroAltitude == q->m_BaroAltitude && p->GetGPSAltitude() == q->GetGPSAltitude());
        FUZZ_CHECK(p->m_PilotEvent == q->m_PilotEvent && p->m_Begin == q->m_Begin && p->m_Deleted == q->m_Deleted);
    }
}

// A header text as the writer keeps it: one line, trimmed.
std::string Written(const std::string& text)
{
    return std::string(text::Trim(text::StripControl(text)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::InstallServices();
    // The size picks the pieces, so that a plain IGC file is a seed as it stands.
    const std::size_t chunk = 1 + size % 97;
    const std::string_view bytes = fuzz::Bytes(data, size);

    const std::unique_ptr<IGCFile> whole = Read(bytes, 0);
    const std::unique_ptr<IGCFile> pieces = Read(bytes, chunk);
    FUZZ_CHECK((whole == nullptr) == (pieces == nullptr));
    if (whole == nullptr)
        return 0;
    CheckSameFixes(*whole, *pieces, true);
    FUZZ_CHECK(whole->GetProblems().size() == pieces->GetProblems().size());
    if (whole->GetFlight().IsEmpty())
        return 0;

    IGCFile writer("fuzz-out.igc", *whole);
    writer.m_Pilot = whole->m_Pilot;
    writer.m_GliderType = whole->m_GliderType;
    writer.m_CompetitionId = whole->m_CompetitionId;
    writer.m_TimeZone = whole->m_TimeZone;
    const std::string text = writer.IgcText(false);
    const std::unique_ptr<IGCFile> again = Read(text, 0);
    FUZZ_CHECK(again != nullptr);
    FUZZ_CHECK(again->GetProblems().empty());
    CheckSameFixes(*whole, *again, false);
    FUZZ_CHECK(again->m_Pilot == Written(whole->m_Pilot));
    FUZZ_CHECK(again->m_GliderType == Written(whole->m_GliderType));
    FUZZ_CHECK(again->m_CompetitionId == Written(whole->m_CompetitionId));
    return 0;
}
