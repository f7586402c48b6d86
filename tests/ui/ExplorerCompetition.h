/*
 * Holds one SQL script that fills an existing competition file with linked rows. Rows inserted
 * here come before the rows that name them, for example manufacturers before gliders and results
 * before their adjustments. The file must already hold a tblCompetition row, since the UPDATE adds
 * none, and a tblOrigin row, since min(oriPk) over an empty table gives NULL.
 */
#pragma once
// A competition file for the explorer tests: two events (the second not started), four tasks,
// turnpoints, waypoints, pilots with a zeroed and a three-times duplicated number, one
// registration without IGC id or type, results of every type, an adjustment, an incident,
// versions and a reminder.
#include <string>

// A result's key is its task followed by its pilot: 24 is pilot 4 in task 2. Inside the UNION the
// columns are key, pilot, task, live type, real type and flags, named by the first SELECT alone.
// The real types cover 0 to 9, and the flags 32768, 131072 and 64 are 0x8000, 0x20000 and 0x40.
// Pilots 5 and 6 have neither a GPS record nor a result. Result 11 carries the adjustment, the
// incident and both versions, while the reminder belongs to 12.
inline const std::string kExplorerCompetitionSql = R"(
UPDATE tblCompetition SET comName='Alps Open', comSeason=2026, comUseReg=1;
INSERT INTO tblManufacturer (manPk, manName) VALUES (1, 'Ozone'), (2, '<new>');
INSERT INTO tblGlider (gliPk, manPk, gliName) VALUES (1, 1, 'Enzo'), (2, 1, 'Harness'), (3, 2, '<new3>');
INSERT INTO tblEvent (evtPk, gapPk, evtDateFrom, evtStarted, evtCheckLT)
  VALUES (1, 1, 46000, 1, 0), (2, 2, 46100, 0, 0);
INSERT INTO tblTask (tasPk, evtPk, gapPk, tasName, tasDate) VALUES
  (1, 1, 1, 'Ridge', 46001), (2, 1, 3, 'Valley', 46002), (3, 1, 1, 'Final', 46003), (4, 2, 2, 'Hidden', 46101);
INSERT INTO tblTurnpoint (trnPk, evtPk, trnName, trnComment) VALUES
  (1, 1, 'A01', 'Launch'), (2, 1, 'B02', 'Goal field'), (3, 2, 'C03', 'Elsewhere');
INSERT INTO tblTaskTurnpoint (ttpPk, tasPk, trnPk, ttpOrder, ttpFlags) VALUES (1, 1, 1, 1, 1), (2, 1, 2, 2, 8);
INSERT INTO tblPilot (pilPk, pilCompId, pilFirstName, pilLastName, pilRegistered, gliPk, harPk, oriPk) VALUES
  (1, 0, 'Anna', 'Berg', 1, 1, 2, (SELECT min(oriPk) FROM tblOrigin)),
  (2, 5, 'Bob', 'Cole', 1, 1, 2, (SELECT min(oriPk) FROM tblOrigin)),
  (3, 5, 'Cara', 'Dunn', 1, 1, 2, (SELECT min(oriPk) FROM tblOrigin)),
  (4, 5, 'Dan', 'Eck', 1, 1, 2, (SELECT min(oriPk) FROM tblOrigin)),
  (5, 7, 'Eve', 'Fox', 0, 1, 2, (SELECT min(oriPk) FROM tblOrigin)),
  (6, 8, 'Finn', 'Gale', 1, 1, 2, (SELECT min(oriPk) FROM tblOrigin));
INSERT INTO tblGPS (gpsPk, evtPk, pilPk, gpsType, gpsSerial, gpsIgcId, gpsDesc) VALUES
  (1, 1, 1, 1, 1234, 'A01', 'Garmin 60'), (2, 1, 2, 2, 0, 'B02', 'MLR 20'), (3, 1, 3, 4, 77, 'C03', 'Top Nav'),
  (4, 1, 4, 0, 0, NULL, 'LoLogger');
INSERT INTO tblResult (resPk, pilPk, tasPk, resLiveType, resRealType, resFlags, gliPk, harPk, oriPk)
  SELECT resPk, pilPk, tasPk, live, real, flags, 1, 2, (SELECT min(oriPk) FROM tblOrigin) FROM (
    SELECT 11 AS resPk, 1 AS pilPk, 1 AS tasPk, 9 AS live, 9 AS real, 32768 AS flags
    UNION ALL SELECT 12, 2, 1, 0, 0, 131072 UNION ALL SELECT 13, 3, 1, 4, 4, 64 UNION ALL SELECT 14, 4, 1, 0, 1, 0
    UNION ALL SELECT 21, 1, 2, 0, 2, 0 UNION ALL SELECT 22, 2, 2, 0, 3, 0 UNION ALL SELECT 23, 3, 2, 0, 5, 0
    UNION ALL SELECT 24, 4, 2, 0, 6, 0 UNION ALL SELECT 31, 1, 3, 0, 7, 0 UNION ALL SELECT 32, 2, 3, 0, 8, 0
    UNION ALL SELECT 33, 3, 3, 0, 0, 0 UNION ALL SELECT 34, 4, 3, 0, 0, 0 UNION ALL SELECT 41, 1, 4, 0, 9, 0);
INSERT INTO tblAdjust (adjPk, resPk, adjType, adjValue, adjComment) VALUES (1, 11, 3, 10, 'Late start');
INSERT INTO tblIncident (incPk, resPk, incComment) VALUES (1, 11, 'Tree landing');
INSERT INTO tblVersion (verPk, resPk, verType, verFlags, verNumber, verOriginal) VALUES
  (1, 11, 4, 0, 0, 1), (2, 11, 9, 0, 2, 0);
INSERT INTO tblRemind (remPk, resPk, remComment) VALUES (1, 12, 'Bring the tracker');
)";
