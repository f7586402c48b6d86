#pragma once
// What every result page shares: the page head with the competition's graphic and sponsor
// text, the writing of a page whole, the competition heading of an event and the pilot cells of
// a standings row. Pages are written on worker threads, so warnings for the user go to a
// callback rather than to a message box. Every text from the database is escaped.
#include <functional>
#include <string>

#include "file/HtmlStream.h"
#include "platform/Text.h"

class Database;

// The headings of an event's pages: the title of its origin and, once the event is finished,
// the competition's signature image.
struct EventHeading {
    std::string competition;  // the competition's name
    std::string origin;
    std::string signature;

    static EventHeading Read(Database& database, int eventKey);
};

// The competition number, name, nation, glider and sponsor cells of a pilot's row.
template <typename Row> std::string PilotCells(const Row& row)
{
    return text::Format("<td class=c>%s</td><td>%s</td><td class=c>%s</td><td>%s</td><td>%s</td>", row.GetCompIdText(),
                        HtmlEscape(row.m_pilName), HtmlEscape(row.m_natCode), HtmlEscape(row.m_gliString),
                        HtmlEscape(row.m_pilSponsor));
}

class ResultPageWriter {
public:
    using Warn = std::function<void(std::string)>;

    ResultPageWriter(Database& database, Warn warn) : m_database(database), m_warn(std::move(warn)) {}

    // Opens a result page with the competition's graphic and, unless without sponsor, its
    // sponsor text as the head; warns "Couldn't create output file: %s" when it cannot.
    bool OpenOutputFile(Stream& stream, const std::string& path, const std::string& title, bool withoutSponsor);
    // Opens the page, writes the body and the footer. False when the file could not be created
    // or a write failed, which ends this page only.
    bool WritePage(const std::string& path, const std::string& title, const std::function<void(Stream&)>& body,
                   bool withoutSponsor = false);

protected:
    Database& GetDatabase() const { return m_database; }
    void Warning(std::string text) const { m_warn(std::move(text)); }

private:
    Database& m_database;
    Warn m_warn;
};
