/*
 * Makes a single pass over a file held in memory and hands out its data records one by one, each
 * marked with the kind of section it stands in. Next splits off a record with ReadFields, lets
 * TakeHeader consume headers, and decodes the fields of what remains. Position, line number and
 * section carry over from call to call. The bytes are viewed, not copied, so they must outlive the
 * reader.
 */
#include "aerotally/records/exchange/DelimitedReader.h"

#include "platform/Text.h"

namespace {

constexpr char kSeparator = '>';

ImportKind SectionKind(std::string_view name)
{
    if (name == "maker")
        return ImportKind::Makers;
    if (name == "glider")
        return ImportKind::Gliders;
    if (name == "nation")
        return ImportKind::Nations;
    if (name == "champ" || name == "open")
        return ImportKind::Pilots;
    return ImportKind::None;
}

}  // namespace

DelimitedReader::DelimitedReader(std::string_view bytes, ImportKinds kinds)
    : m_bytes(bytes), m_kinds(kinds), m_utf8(text::IsValidUtf8(bytes))
{
}

// Empty fields are kept so that later ones hold their place: "a>>b" gives "a", "" and "b". There
// is always at least one field, so callers may use front().
bool DelimitedReader::ReadFields(std::vector<std::string>& fields, bool& tooLong)
{
    fields.clear();
    tooLong = false;
    std::string field;
    bool textEnded = false;  // a "\r" ends the field's text
    while (m_position < m_bytes.size()) {
        const char c = m_bytes[m_position++];
        if (c == kSeparator || c == '\n') {
            fields.push_back(std::move(field));
            field.clear();
            textEnded = false;
            if (c == '\n') {
                ++m_line;
                return true;
            }
        } else if (c == '\r') {
            textEnded = true;
        } else if (!textEnded) {
            // An overlong field is still read to its end, so the next record starts in the right
            // place.
            if (field.size() == kMaxField)
                tooLong = true;
            else
                field += c;
        }
    }
    fields.push_back(std::move(field));
    return false;
}

bool DelimitedReader::TakeHeader(const std::vector<std::string>& fields)
{
    const std::string_view first = fields.front();
    if (!first.starts_with('#'))
        return false;
    const std::string_view header = first.substr(1);
    const size_t slash = header.find('/');
    // A header may carry a suffix after a slash ("#maker/flat"); the section is the name before it.
    const std::string_view name = header.substr(0, slash);
    if (name == "eof") {
        m_reachedEnd = true;
        return true;
    }
    const ImportKind kind = SectionKind(name);
    // A section that is not wanted replaces the previous one as None, so its records are not taken
    // for the earlier kind.
    m_section = m_kinds.Has(kind) ? kind : ImportKind::None;
    return true;
}

std::string DelimitedReader::Decode(std::string_view field) const
{
    return m_utf8 ? std::string(field) : text::FromCp1252(field);
}

bool DelimitedReader::Next(Record& record)
{
    std::vector<std::string> fields;
    while (!m_reachedEnd && m_position < m_bytes.size()) {
        const int line = m_line;
        bool tooLong = false;
        const bool complete = ReadFields(fields, tooLong);
        if (tooLong) {
            m_problems.Add(line, text::Format("a field of more than %d bytes, record refused", kMaxField),
                           fields.front());
            continue;
        }
        // The header test comes first, so an "#eof" without a closing "\n" still counts.
        if (TakeHeader(fields) || !complete)
            continue;
        record.line = line;
        record.kind = m_section;
        record.fields.clear();
        for (const std::string& field : fields)
            record.fields.push_back(Decode(field));
        return true;
    }
    return false;
}
