/*
 * Reads the headings of an event and writes HTML pages around a body that the caller supplies.
 * WritePage opens the file through OpenOutputFile, which takes graphic and sponsor from the
 * competition record, then runs the body and closes the HTML.
 */
#include "aerotally/publish/ResultPage.h"

#include "aerotally/records/competition/CDBComp.h"
#include "aerotally/records/competition/CDBEvent.h"
#include "file/FileException.h"
#include "platform/Trace.h"

EventHeading EventHeading::Read(Database& database, int eventKey)
{
    CDBEvent event(&database);
    event.OpenOne(eventKey);
    EventHeading heading;
    // An event that isn't found leaves all three strings empty. The signature is not escaped, as
    // it is already HTML.
    if (!event.IsEOF())
        heading = {HtmlEscape(event.GetCompName()), HtmlEscape(event.GetOriginName(CDQOrigin::Field::Title)),
                   event.GetSignedHtml()};
    event.Close();
    return heading;
}

bool ResultPageWriter::OpenOutputFile(Stream& stream, const std::string& path, const std::string& title,
                                      bool withoutSponsor)
{
    CDBComp comp(&m_database);
    comp.Open();
    HtmlHead head;
    head.title = title;
    if (!comp.IsEOF()) {
        head.image = comp.m_comGraphic;
        if (!withoutSponsor)
            head.heading = comp.m_comSponsor;
    }
    comp.Close();
    if (stream.OpenHtmlFile(path, head))
        return true;
    // Only a failed opening warns the user here; a write that fails later is just traced by
    // WritePage, whose false result the caller must act on.
    m_warn(text::Format("Couldn't create output file: %s", path));
    return false;
}

bool ResultPageWriter::WritePage(const std::string& path, const std::string& title,
                                 const std::function<void(Stream&)>& body, bool withoutSponsor)
{
    Stream stream;
    try {
        if (!OpenOutputFile(stream, path, title, withoutSponsor))
            return false;
        body(stream);
        stream.CloseHtml();
        return true;
    } catch (const FileException& e) {
        // A full disk ends this page only; the caller reports it and goes on.
        Trace("Writing %s: %s\r\n", path, e.Message());
        return false;
    }
}
