-- The series' web site as the online tests meet it: a small content-management schema (nodes,
-- users, one table per field) with a few makers, gliders, events, pilots and sign-ups, and the
-- tables the program writes. Sign-up status nodes 2061..2067, 10499 and 34209.
set names utf8mb4;

create table node (nid int primary key, type varchar(32) not null, title varchar(255) not null default '',
                   uid int not null default 0);
create table users (uid int primary key, name varchar(60) not null default '');

create table field_data_field_glider_manufacturer (entity_id int, field_glider_manufacturer_nid int);
create table field_data_field_event_type (entity_id int, field_event_type_value varchar(64));
create table field_data_field_event_superfinal (entity_id int, field_event_superfinal_value int);
create table field_data_field_event_date (entity_id int, field_event_date_value int, field_event_date_value2 int);
create table field_data_field_event_season (entity_id int, field_event_season_value datetime);
create table field_data_field_event_site (entity_id int, field_event_site_value varchar(255));
create table field_data_field_event_country (entity_id int, field_event_country_nid int);
create table field_data_field_iso_num (entity_id int, field_iso_num_value int);
create table field_data_field_signup_event (entity_id int, field_signup_event_nid int);
create table field_data_field_signup_status (entity_id int, field_signup_status_nid int);
create table field_data_field_vyda_num (entity_id int, field_vyda_num_value int);
create table field_data_field_civl_id (entity_type varchar(32), entity_id int, field_civl_id_value int);
create table field_data_field_fai_card (entity_id int, field_fai_card_value int);
create table field_data_field_first_name (entity_id int, field_first_name_value varchar(255));
create table field_data_field_surname (entity_id int, field_surname_value varchar(255));
create table field_data_field_woman (entity_id int, field_woman_value int);
create table field_data_field_glider (entity_id int, field_glider_nid int);
create table field_data_field_harness_model (entity_id int, field_harness_model_nid int);
create table field_data_field_pilot_country (entity_id int, field_pilot_country_nid int);
create table field_data_field_pilot_sponsor (entity_id int, field_pilot_sponsor_title varchar(255));

-- Makers: Skyform both as a glider and as a harness maker.
insert into node values (10, 'manufacturer', 'Skyform', 0), (11, 'harness_manufacturer', 'Skyform', 0),
                        (12, 'manufacturer', 'Aerolite', 0);
-- Gliders.
insert into node values (20, 'glider', 'Nimbus 3', 0), (21, 'glider', 'Zephyr', 0);
insert into field_data_field_glider_manufacturer values (20, 10), (21, 12);
-- Countries.
insert into node values (30, 'country', 'Slovenia', 0), (31, 'country', 'Turkey', 0);
insert into field_data_field_iso_num values (30, 705), (31, 792);

-- Events: 40 superfinal (class 1), 41 world tour (2), 42 selective (4), 43 an other (6).
insert into node values (40, 'event', 'Final', 0), (41, 'event', 'Tour stop', 0), (42, 'event', 'Selective', 0),
                        (43, 'event', 'Fun cup', 0);
insert into field_data_field_event_superfinal values (40, 1);
insert into field_data_field_event_type values (40, 'world_tour'), (41, 'world_tour'), (42, 'selective'),
                                               (43, 'fun');
-- 2026-07-05 08:00 UTC to 2026-07-11 18:00 UTC; 2026-05-01 00:00 to 2026-05-08 00:00.
insert into field_data_field_event_date values (40, 1783238400, 1783792800), (41, 1777593600, 1778198400),
                                               (42, 1780000000, 1780500000), (43, 1775000000, 1775500000);
insert into field_data_field_event_season values (40, '2026-01-01'), (41, '2026-01-01'), (42, '2026-01-01'),
                                                 (43, '2026-01-01');
insert into field_data_field_event_site values (40, 'Kobarid'), (41, 'Ölüdeniz'), (42, 'Bassano'),
                                               (43, 'Nowhere');
insert into field_data_field_event_country values (40, 30), (41, 31), (42, 30), (43, 30);

-- Pilots (users): 100 signed up to 40 and 41; 101 without surname; 102 with a dotted capital I.
insert into users values (100, 'anna'), (101, 'bor'), (102, 'yilmaz');
insert into field_data_field_first_name values (100, 'Anna'), (101, 'Bor'), (102, 'Emre');
insert into field_data_field_surname values (100, 'Novak'), (102, 'YİLMAZ');
insert into field_data_field_vyda_num values (100, 7001), (102, 7002);
insert into field_data_field_civl_id values ('user', 100, 12345), ('node', 101, 99);
insert into field_data_field_fai_card values (100, 1);
insert into field_data_field_woman values (100, 1);
insert into field_data_field_glider values (100, 20), (102, 21);
insert into field_data_field_pilot_country values (100, 30), (102, 31);
insert into field_data_field_pilot_sponsor values (100, 'Alpine Air');

-- Sign-ups: nodes of type sign_up by their user, with the event and the status node.
insert into node values (500, 'sign_up', '', 100), (501, 'sign_up', '', 100), (502, 'sign_up', '', 102),
                        (503, 'sign_up', '', 101);
insert into field_data_field_signup_event values (500, 40), (501, 41), (502, 40), (503, 40);
insert into field_data_field_signup_status values (500, 2065), (501, 10499), (502, 2062), (503, 2067);

-- The tables the program writes, transactional as the standings uploads need them.
create table quotes (quoPk int primary key, quoText varchar(2047)) engine=InnoDB;
create table Comments (cmtPk int primary key, evtEk int, tasPk int, cmtLT24 int, cmtFlags int, cmtType int,
                       cmtTime datetime, cmtModif datetime, cmtText varchar(2047), cmtImage varchar(255)) engine=InnoDB;
create table Tasks (idTask int primary key, idEvent int, name varchar(255), date datetime, gpsDist int,
                    realDist int, ssDist int) engine=InnoDB;
create table Scores (idScore int primary key, idTask int, idPilot int, vydId int, glider varchar(255),
                     sponsor varchar(255), `rank` int, status int, ssTime datetime, esTime datetime,
                     stopTime datetime, stopAlt int, stopDist int, speed int, distance int, ptsSpd int,
                     ptsDep int, ptsArr int, ptsDst int, score int, adjText varchar(255), adjSize varchar(255)) engine=InnoDB;
create table Views (idView int primary key, name varchar(255), overall tinyint, team tinyint) engine=InnoDB;
create table Usages (idUsage int primary key, idView int, idScore int, overall int) engine=InnoDB;
create table Nations (idNation int primary key, name varchar(255), code2 varchar(2), code3 varchar(3), noISO int,
                      continent int) engine=InnoDB;
create table Totals (idTotal int primary key, name varchar(255)) engine=InnoDB;
create table Waypts (idWaypt int primary key, idTask int, `order` int, name varchar(255), comment varchar(255),
                     latitude double, longitude double, altitude int, radius int, sector int, timing int) engine=InnoDB;
