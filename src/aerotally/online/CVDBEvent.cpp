/*
 * Builds the selects that flatten the web site's node and field tables into plain rows of makers,
 * gliders, events and pilots, and runs the choice of an online event for a local one. The site
 * settings supply the node numbers and type texts, which become nested if() expressions for event
 * class and sign-up state. ChooseOnlineEvent ties it together: it opens the connection, lets
 * CVDBEvent offer the list and fill the local event, then passes the pilot, glider and brand sets
 * on to import the sign-ups.
 */
#include "aerotally/online/CVDBEvent.h"

#include "aerotally/db/ChoicePrompt.h"
#include "aerotally/online/OnlineDatabase.h"
#include "aerotally/records/competition/CDBComp.h"
#include "aerotally/records/competition/CDBEvent.h"
#include "aerotally/records/pilots/CDBPilot.h"
#include "platform/Profile.h"
#include "platform/Text.h"

namespace {

// A text of the settings as a hexadecimal literal: whatever it holds, it stays one value.
std::string HexLiteral(std::string_view value)
{
    // "PG" becomes X'5047'. The digits cannot contain a quote, so no text can end the literal
    // early.
    std::string out = "X'";
    // The bytes are taken as unsigned: with a signed char, C4 would widen to FFFFFFC4 and print
    // eight digits instead of two.
    for (unsigned char c : value)
        out += text::Format("%02X", static_cast<unsigned>(c));
    return out + "'";
}

std::string EventColumns(const SiteSettings& site)
{
    // Class 1 for a superfinal, 2 to 5 by the event type, 6 for anything else.
    std::string classExpression = "6";
    // Wraps from the last type to the first, so the first type is tested outermost. Two types A
    // and B give if(..=A,2,if(..=B,3,6)). The index is signed so that the loop can end below zero,
    // and an empty list leaves plain 6.
    for (int i = static_cast<int>(site.eventTypes.size()) - 1; i >= 0; --i)
        classExpression = text::Format("if(field_event_type_value=%s,%d,%s)",
                                       HexLiteral(site.eventTypes[static_cast<size_t>(i)]), i + 2, classExpression);
    // The superfinal test goes outermost and so wins over the event type. An event without a
    // superfinal row yields null here, which if() treats as false.
    classExpression = "if(field_event_superfinal_value," + std::string("1,") + classExpression + ")";
    return "idEvent, " + classExpression +
           " as class, from_unixtime(field_event_date_value) as firstDay, from_unixtime(field_event_date_value2) as "
           "lastDay, year(field_event_season_value) as season, field_event_site_value as location, "
           "field_iso_num_value as idNation";
}

// Left joins keep an event that lacks some of these fields, with nulls in their place. The ISO
// number hangs on the country's node, not on the event, so its join has to come after the
// country's. The select around this text must supply idEvent.
const char* const kEventJoins =
    "left join field_data_field_event_type on field_data_field_event_type.entity_id=idEvent "
    "left join field_data_field_event_superfinal on field_data_field_event_superfinal.entity_id=idEvent "
    "left join field_data_field_event_date on field_data_field_event_date.entity_id=idEvent "
    "left join field_data_field_event_season on field_data_field_event_season.entity_id=idEvent "
    "left join field_data_field_event_site on field_data_field_event_site.entity_id=idEvent "
    "left join field_data_field_event_country on field_data_field_event_country.entity_id=idEvent "
    "left join field_data_field_iso_num on field_data_field_iso_num.entity_id=field_event_country_nid ";

// GetDefaultSQL joins these entries with commas into a format string, so the two %s at the end are
// placeholders for event and state, and a literal percent sign in an entry would be read as one
// too. The isnull() tests replace the nulls of missing left-joined rows by 0 or an empty text. The
// constant columns give the field exchange something to bind under those names.
const char* const kPilotColumns[] = {
    "users.uid as idPilot",
    "if(isnull(field_vyda_num_value),0,field_vyda_num_value) as vydId",
    "if(isnull(field_civl_id_value),0,field_civl_id_value) as civlId",
    "if(isnull(field_first_name_value),'',field_first_name_value) as cName",
    // A dotted capital I (UTF-8 C4 B0) reads as a plain I.
    "if(isnull(field_surname_value),'',replace(field_surname_value, char(50352), 'I')) as sName",
    "if(isnull(field_woman_value),0,field_woman_value) as female",
    "if(isnull(field_glider_nid),0,field_glider_nid) as idGlider",
    "if(isnull(field_harness_model_nid),0,field_harness_model_nid) as idHarness",
    "if(isnull(field_iso_num_value),0,field_iso_num_value) as idNation",
    "if(isnull(field_pilot_sponsor_title),'',field_pilot_sponsor_title) as sponsor",
    "if(isnull(field_fai_card_value),0,field_fai_card_value) as faiCard",
    "'' as address",
    "0 as idCountry",
    "'' as phone",
    "'' as mobile",
    "'' as email",
    "%s as idEvent",
    "%s as signup",
};

// Every join is a left join, so a user with missing profile fields still gives a row. The ISO
// number is found through the pilot's country node and must stay behind that join.
const char* const kPilotJoins =
    "left join field_data_field_vyda_num on field_data_field_vyda_num.entity_id=users.uid "
    "left join field_data_field_civl_id on field_data_field_civl_id.entity_type='user' and "
    "field_data_field_civl_id.entity_id=users.uid "
    "left join field_data_field_fai_card on field_data_field_fai_card.entity_id=users.uid "
    "left join field_data_field_first_name on field_data_field_first_name.entity_id=users.uid "
    "left join field_data_field_surname on field_data_field_surname.entity_id=users.uid "
    "left join field_data_field_woman on field_data_field_woman.entity_id=users.uid "
    "left join field_data_field_glider on field_data_field_glider.entity_id=users.uid "
    "left join field_data_field_harness_model on field_data_field_harness_model.entity_id=users.uid "
    "left join field_data_field_pilot_country on field_data_field_pilot_country.entity_id=users.uid "
    "left join field_data_field_iso_num on field_data_field_iso_num.entity_id=field_pilot_country_nid "
    "left join field_data_field_pilot_sponsor on field_data_field_pilot_sponsor.entity_id=users.uid";

// Inner joins: a user without a sign-up drops out, and one with three sign-ups gives three rows.
// The text is placed directly before kPilotJoins, so its trailing space is needed.
const char* const kSignupJoin =
    "inner join node as signup on signup.type='sign_up' and signup.uid=users.uid "
    "inner join field_data_field_signup_event on field_data_field_signup_event.entity_id=signup.nid "
    "inner join field_data_field_signup_status on field_data_field_signup_status.entity_id=signup.nid ";

}  // namespace

// ---- Makers and gliders

std::string CVDBBrand::GetDefaultSQL() const
{
    // The outer select makes the aliases real columns. MySQL does not let a where clause name an
    // alias of its own select, so a filter on idBrand or name needs this wrapping; the other
    // selects here do the same.
    return "select * from ( select nid as idBrand, if(type='harness_manufacturer',concat(title,'_H'),title) as "
           "name, '' as short from node where type='manufacturer' or type='harness_manufacturer' ) as final";
}

void CVDBBrand::DoFieldExchange(FieldExchange& fx)
{
    fx.Field("idBrand", m_idBrand);
    fx.Field("name", m_name);
    fx.Field("short", m_short);
}

std::string CVDBGlider::GetDefaultSQL() const
{
    // Starts from the manufacturer field's rows, so a glider without such a row is not listed.
    return "select * from ( select glider.nid as idGlider, maker.nid as idBrand, glider.title as name from "
           "field_data_field_glider_manufacturer left join node as maker on "
           "field_data_field_glider_manufacturer.field_glider_manufacturer_nid=maker.nid left join node as glider "
           "on field_data_field_glider_manufacturer.entity_id=glider.nid ) as final";
}

void CVDBGlider::DoFieldExchange(FieldExchange& fx)
{
    fx.Field("idGlider", m_idGlider);
    fx.Field("idBrand", m_idBrand);
    fx.Field("name", m_name);
}

std::string CVDBGlider::GetShortName()
{
    // Opens a brand set of its own on each call, so naming a long list of gliders costs a query
    // per glider.
    CVDBBrand brand(GetDatabase());
    brand.OpenOne(m_idBrand);
    const std::string name = text::Format("%s %s", brand.m_name, m_name);
    brand.Close();
    return name;
}

// ---- Events

CVDBEvent::CVDBEvent(Database* database, bool withSignups, SiteSettings site)
    : CDBMySQL(database), m_withSignups(withSignups), m_site(std::move(site))
{
    // Seven event columns, plus seven sums with sign-ups. DoFieldExchange names the sums last, so
    // the shorter select matches the front of its list; a new column has to be added in the
    // select, the exchange and this count.
    SetFieldCount(withSignups ? 14 : 7);
}

std::string CVDBEvent::GetDefaultSQL() const
{
    const std::string columns = EventColumns(m_site);
    if (!m_withSignups)
        return text::Format("select * from ( select %s from (select nid as idEvent from node where "
                            "node.type='event') as meet %s ) as final",
                            columns, kEventJoins);
    // Paired by position with the site's status nodes: the first node is counted as sumWL, the
    // seventh as sumCnc. There are seven names, so the settings may hold no more nodes than that.
    static const char* const sums[] = {"sumWL", "sumWP", "sumPay", "sumWC", "sumOK", "sumWOK", "sumCnc"};
    std::string counts;
    for (size_t i = 0; i < m_site.statusNodes.size(); ++i)
        counts += text::Format("%ssum(if(field_signup_status_nid=%d,1,0)) as %s", i == 0 ? "" : ", ",
                               m_site.statusNodes[i], sums[i]);
    // The inner select groups the sign-ups into one row per event, each sum counting the sign-ups
    // of one status. An event without sign-ups has no group and is missing here, though the plain
    // select above lists it.
    return text::Format("select * from ( select %s, sumWL, sumWP, sumPay, sumWC, sumOK, sumWOK, sumCnc from ( select "
                        "field_signup_event_nid as idEvent, %s from node inner join field_data_field_signup_event on "
                        "field_data_field_signup_event.entity_id=node.nid inner join field_data_field_signup_status on "
                        "field_data_field_signup_status.entity_id=node.nid where node.type='sign_up' group by "
                        "field_signup_event_nid ) as signup inner join node as meet on meet.nid=idEvent %s ) as final",
                        columns, counts, kEventJoins);
}

void CVDBEvent::DoFieldExchange(FieldExchange& fx)
{
    fx.Field("idEvent", m_idEvent);
    fx.Field("class", m_class);
    fx.Field("firstDay", m_firstDay);
    fx.Field("lastDay", m_lastDay);
    fx.Field("season", m_season);
    fx.Field("location", m_location);
    fx.Field("idNation", m_idNation);
    fx.Field("sumWL", m_sumWL);
    fx.Field("sumWP", m_sumWP);
    fx.Field("sumPay", m_sumPay);
    fx.Field("sumWC", m_sumWC);
    fx.Field("sumOK", m_sumOK);
    fx.Field("sumWOK", m_sumWOK);
    fx.Field("sumCnc", m_sumCnc);
}

std::string CVDBEvent::GetListName()
{
    return text::Format("%s, %s, %d", GetShortName(), m_firstDay.Format("%B %Y"), m_season);
}

int CVDBEvent::ChooseEvent()
{
    SetSort("firstDay");
    SetFilter("class<=2");
    Open();
    PickList list;
    // Stops after kMaxChoices rows. With sumOK 40, sumWOK 5, sumWP 3, sumPay 2, sumWC 1 and sumCnc
    // 4 the entry ends in "(45-ok 6-? 4-X)"; sumWL is not shown.
    for (int n = 0; n < kMaxChoices && !IsEOF(); ++n, MoveNext())
        list.Add(text::Format("%s %d (%d-ok %d-? %d-X)", m_location, m_season, m_sumOK + m_sumWOK,
                              m_sumWP + m_sumPay + m_sumWC, m_sumCnc),
                 m_idEvent);
    // The list carries the keys itself, so the set can be closed before the scorer is asked.
    Close();
    return ChooseItemData("Choose an event from the following list:", list);
}

bool CVDBEvent::ChooseAndOpen(CDBEvent& local)
{
    const int key = ChooseEvent();
    if (key == -1)
        return false;
    // ChooseEvent has closed the set, so the chosen event is read again by its key before its
    // fields are copied.
    OpenOne(key);
    // Texts are UTF-8 on both sides: the location is taken as it stands.
    local.SetOriginLocation(m_location, m_idNation);
    local.EditLocked(nullptr);
    // ChooseOnlineEvent reads this key back from the local event to select the sign-ups to import.
    local.m_evtEk = m_idEvent;
    local.m_evtDateFrom = m_firstDay;
    local.m_evtDateTo = m_lastDay;
    local.m_evtLocTime = 0;
    local.UpdateLocked(nullptr);
    Close();
    return true;
}

// ---- Pilots

CVDBPilot::CVDBPilot(Database* database, bool withSignups, SiteSettings site)
    : CDBMySQL(database), m_withSignups(withSignups), m_site(std::move(site))
{
}

std::string CVDBPilot::GetDefaultSQL() const
{
    std::string columns;
    for (const char* column : kPilotColumns)
        columns += (columns.empty() ? "" : ", ") + std::string(column);
    // The text is itself a format with three places, in this order: event, state, and the extra
    // join before kPilotJoins. Both returns below must pass their arguments in that order.
    const std::string format = "select * from ( select " + columns + " from users %s" + kPilotJoins + " ) as final";
    // Without sign-ups the event and state are the constant 0 and no join is added.
    if (!m_withSignups)
        return text::Format(format, "0", "0", "");
    // Sign-up states 1 to 7 follow the status nodes (other nodes count on from the first, as
    // the site numbers them); two more nodes are states 8 and 9.
    std::string state = text::Format("field_signup_status_nid-%d", m_site.statusNodes[0] - 1);
    // Wrapped from last to first, so the first node is tested before the others. A node not in the
    // list falls through to the difference: with a first node of 120, node 124 gives 124 - 119 =
    // 5.
    for (int i = static_cast<int>(m_site.statusNodes.size()) - 1; i >= 0; --i)
        state = text::Format("if(field_signup_status_nid=%d,%d,%s)", m_site.statusNodes[static_cast<size_t>(i)], i + 1,
                             state);
    // These two tests end up outermost, so they win over both the list and the difference.
    state = text::Format("if(field_signup_status_nid=%d,9,if(field_signup_status_nid=%d,8,%s))", m_site.state9Node,
                         m_site.state8Node, state);
    return text::Format(format, "field_signup_event_nid", state, kSignupJoin);
}

void CVDBPilot::DoFieldExchange(FieldExchange& fx)
{
    fx.Field("idPilot", m_idPilot);
    fx.Field("vydId", m_vydId);
    fx.Field("civlId", m_civlId);
    fx.Field("cName", m_cName);
    fx.Field("sName", m_sName);
    fx.Field("female", m_female);
    fx.Field("idGlider", m_idGlider);
    fx.Field("idHarness", m_idHarness);
    fx.Field("idNation", m_idNation);
    fx.Field("sponsor", m_sponsor);
    fx.Field("faiCard", m_faiCard);
    fx.Field("address", m_address);
    fx.Field("idCountry", m_idCountry);
    fx.Field("phone", m_phone);
    fx.Field("mobile", m_mobile);
    fx.Field("email", m_email);
    fx.Field("idEvent", m_idEvent);
    fx.Field("signup", m_signup);
}

std::string CVDBPilot::GetName()
{
    return text::Format("%s %s", m_cName, m_sName);
}

bool ChooseOnlineEvent(Database& competition, int eventKey, OnlineDatabase& online)
{
    CDBComp comp(&competition);
    if (!comp.OpenSqlIfActive(online, false))
        return false;
    // Closes the connection on each later way out, exceptions included. It is declared before the
    // online recordsets, so they are destroyed first, while the connection is still open.
    struct CloseOnline {
        OnlineDatabase& online;
        ~CloseOnline() { online.Close(); }
    } closeOnline{online};
    CDBEvent local(&competition);
    local.OpenOne(eventKey);
    if (local.IsEOF())
        return false;
    const SiteSettings site = SiteSettings::Read(CurrentProfile());
    CVDBEvent events(&online.Get(), true, site);
    const bool chosen = events.ChooseAndOpen(local);
    // Copied before the local event is closed, as the import below needs it afterwards.
    const int onlineEvent = local.m_evtEk;
    local.Close();
    if (!chosen)
        return false;
    // The chosen event's sign-ups become the new event's registered pilots.
    CVDBPilot pilots(&online.Get(), true, site);
    CVDBGlider gliders(&online.Get());
    CVDBBrand brands(&online.Get());
    // The import's outcome does not change the result: true means that an event was chosen and
    // stored.
    CDBPilot(&competition).ImportRegistrations({pilots, gliders, brands}, onlineEvent, eventKey);
    return true;
}
