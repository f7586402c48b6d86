#pragma once
// The recordsets that read the web site's content-management schema through fixed selects: its
// manufacturers, gliders, events (with or without sign-up counts) and pilots (with or without
// their sign-ups). Their keys are what the local tables keep as online keys.
#include <string>

#include "aerotally/online/CDBMySQL.h"
#include "aerotally/online/SiteSettings.h"

class CDBEvent;
class OnlineDatabase;

class CVDBBrand : public CDBMySQL {
public:
    explicit CVDBBrand(Database* database) : CDBMySQL(database) {}
    // Harness makers are listed with "_H" after their title.
    std::string GetDefaultSQL() const override;
    void DoFieldExchange(FieldExchange& fx) override;
    int GetPk() const override { return m_idBrand; }
    void SetPk(int key) override { m_idBrand = NewKey(key); }
    std::string GetPkName() const override { return "idBrand"; }
    std::string GetName() override { return m_name; }
    std::string GetShortName() override { return m_name; }

    int m_idBrand = 0;
    std::string m_name;
    std::string m_short;
};

class CVDBGlider : public CDBMySQL {
public:
    explicit CVDBGlider(Database* database) : CDBMySQL(database) {}
    std::string GetDefaultSQL() const override;
    void DoFieldExchange(FieldExchange& fx) override;
    int GetPk() const override { return m_idGlider; }
    void SetPk(int key) override { m_idGlider = NewKey(key); }
    std::string GetPkName() const override { return "idGlider"; }
    std::string GetName() override { return m_name; }
    // "brand glider", the brand read on the same connection.
    std::string GetShortName() override;

    int m_idGlider = 0;
    int m_idBrand = 0;
    std::string m_name;
};

class CVDBEvent : public CDBMySQL {
public:
    CVDBEvent(Database* database, bool withSignups, SiteSettings site = {});
    std::string GetDefaultSQL() const override;
    void DoFieldExchange(FieldExchange& fx) override;
    int GetPk() const override { return m_idEvent; }
    void SetPk(int key) override { m_idEvent = NewKey(key); }
    std::string GetPkName() const override { return "idEvent"; }
    std::string GetName() override { return m_location; }
    std::string GetShortName() override { return m_location; }
    // "location, Month Year, season".
    std::string GetListName() override;
    int GetKey() const { return m_idEvent; }

    static constexpr int kMaxChoices = 100;
    // Offers the first events of class 1 or 2 by start date; the chosen one's key, or -1 when
    // the choice is cancelled. Needs the sign-up counts.
    int ChooseEvent();
    // Lets the scorer choose the online event of the local event (open on its row) and takes its
    // key, dates and origin location. False when the choice was cancelled.
    bool ChooseAndOpen(CDBEvent& local);

    int m_idEvent = 0;
    int m_class = 0;
    COleDateTime m_firstDay;
    COleDateTime m_lastDay;
    int m_season = 0;
    std::string m_location;
    int m_idNation = 0;
    int m_sumWL = 0;
    int m_sumWP = 0;
    int m_sumPay = 0;
    int m_sumWC = 0;
    int m_sumOK = 0;
    int m_sumWOK = 0;
    int m_sumCnc = 0;

private:
    bool m_withSignups;
    SiteSettings m_site;
};

class CVDBPilot : public CDBMySQL {
public:
    // With sign-ups a pilot is listed once per sign-up, with its event and state (1 to 9).
    CVDBPilot(Database* database, bool withSignups, SiteSettings site = {});
    std::string GetDefaultSQL() const override;
    void DoFieldExchange(FieldExchange& fx) override;
    int GetPk() const override { return m_idPilot; }
    void SetPk(int key) override { m_idPilot = NewKey(key); }
    std::string GetPkName() const override { return "idPilot"; }
    std::string GetName() override;
    std::string GetShortName() override { return GetName(); }

    int m_idPilot = 0;
    int m_vydId = 0;
    int m_civlId = 0;
    std::string m_cName;
    std::string m_sName;
    int m_female = 0;
    int m_idGlider = 0;
    int m_idHarness = 0;
    int m_idNation = 0;
    std::string m_sponsor;
    int m_faiCard = 0;
    std::string m_address;
    int m_idCountry = 0;
    std::string m_phone;
    std::string m_mobile;
    std::string m_email;
    int m_idEvent = 0;
    int m_signup = 0;

private:
    bool m_withSignups;
    SiteSettings m_site;
};

// For a new local event: when the competition's online database is active and opens, the
// scorer chooses the online event it stands for (CVDBEvent::ChooseAndOpen) and its sign-ups
// are imported as the event's registrations (CDBPilot::ImportRegistrations, which reports its
// own failure); the connection is closed again. False when inactive, unreachable (reported) or
// cancelled.
bool ChooseOnlineEvent(Database& competition, int eventKey, OnlineDatabase& online);
