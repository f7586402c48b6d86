/*
 * Passes feed, live KML and explorer requests on to a document held by reference, which must
 * therefore outlive the host.
 */
#include "aerotally/live/DocumentCommandHost.h"

#include "aerotally/doc/CAerotallyDoc.h"

DocumentCommandHost::DocumentCommandHost(CAerotallyDoc& doc, LineHandler lines) : m_doc(doc), m_lines(std::move(lines))
{
}

bool DocumentCommandHost::WriteAscii(std::string_view text, std::string_view name)
{
    return m_doc.WriteAscii(text, name);
}

bool DocumentCommandHost::WriteLiveKml(const KmlDoc& kml, std::string_view name)
{
    return m_doc.WriteLiveKml(kml, name);
}

ExplorerLink* DocumentCommandHost::GetExplorer() const
{
    return m_doc.GetExplorer();
}

void DocumentCommandHost::AddListLine(const std::string& line)
{
    // Calling an empty std::function would throw, and the handler defaults to empty.
    if (m_lines)
        m_lines(line);
}
