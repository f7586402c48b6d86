-- A new competition file: the tables, keys, saved queries and rows of an empty
-- competition. Run in one transaction on an empty database.
--
-- Types: INTEGER whole numbers; BOOLEAN yes/no, written 1 or 0 (a null stores
-- 0) and read as non-zero; REAL dates (days since 1899-12-30); DOUBLE
-- decimals; TEXT with its maximum length checked, compared without case. A key 0 in a
-- foreign key column means "none"; the program supplies every key.

PRAGMA application_id = 1095062100; -- 'AERT'
PRAGMA user_version = 42000;

CREATE TABLE oldNation (
  natPk        INTEGER PRIMARY KEY, -- Primary Key
  natEk        INTEGER, -- External Key (ISO3166)
  natName      TEXT COLLATE NOCASE CHECK (length(natName) <= 48), -- Nation Long Name
  natCode2     TEXT COLLATE NOCASE CHECK (length(natCode2) <= 2), -- Nation Code 2 Character (ISO3166)
  natCode3     TEXT COLLATE NOCASE CHECK (length(natCode3) <= 3), -- Nation Code 3 Character (ISO3166)
  natCodeIOC   TEXT COLLATE NOCASE CHECK (length(natCodeIOC) <= 3), -- IOC Code (incomplete, but used by FS)
  natContinent INTEGER DEFAULT 0, -- VYD Continent
  natCommon    BOOLEAN NOT NULL ON CONFLICT REPLACE DEFAULT 0 -- Is this nation commonly used?
);

CREATE TABLE oldOrigin (
  oriPk    INTEGER PRIMARY KEY, -- If only a nation is entered, oriRefNation will be Null.
  natPk    INTEGER REFERENCES oldNation (natPk), -- Foreign key to nation
  oriName  TEXT COLLATE NOCASE CHECK (length(oriName) <= 50), -- Region, for exampleTirol
  oriCode2 TEXT COLLATE NOCASE CHECK (length(oriCode2) <= 50), -- Two letter abbreviation for the region
  oriCode3 TEXT COLLATE NOCASE CHECK (length(oriCode3) <= 3) -- Three letter abbreviation for the region
);

CREATE TABLE tblAdjust (
  adjPk      INTEGER PRIMARY KEY,
  resPk      INTEGER DEFAULT 0, -- Key to pilot result
  adjType    INTEGER DEFAULT 0, -- 1=Pen %Own, 2=Pen %Win, 3=Pen Abs, 4=Bonus Avg, 5=Bonus Abs
  adjValue   INTEGER DEFAULT 0, -- Size of the adjustment to be made
  adjComment TEXT COLLATE NOCASE CHECK (length(adjComment) <= 90) -- Used for explanation of penalties and other things
);

CREATE TABLE tblAirspace (
  aspPk    INTEGER PRIMARY KEY, -- Primary key for the airspace element
  evtPk    INTEGER DEFAULT 0, -- Primary key of the event for this airspace
  aspName  TEXT COLLATE NOCASE CHECK (length(aspName) <= 255), -- Name of the airspace element
  aspType  INTEGER DEFAULT 0, -- 1 = A; 2 = B; 3 = C; 4 = D; 5 = P; 6 = Q; 7 = R; 8 = GP; 9 = CTR; 10 = W; 16 = TO; 17 = TC
  aspLower INTEGER DEFAULT 0, -- Lower limit in metres
  aspUpper INTEGER DEFAULT 0 -- Upper limit in metres
);

CREATE TABLE tblAirspaceSeg (
  assPk        INTEGER PRIMARY KEY, -- Primary key for the airspace segment
  aspPk        INTEGER DEFAULT 0, -- Primary key of the airspace for this segment
  assIndex     INTEGER DEFAULT 0, -- Index of this segment in the airspace
  assType      INTEGER DEFAULT 0, -- 1 = Line; 2 = Circle; 3 = Arc R/A; 4 = Arc P-P; 5 = Airway
  assRadius    INTEGER DEFAULT 0, -- Radius/width in metres
  assLat       INTEGER DEFAULT 0,
  assLon       INTEGER DEFAULT 0,
  assLat1      INTEGER DEFAULT 0,
  assLon1      INTEGER DEFAULT 0,
  assLat2      INTEGER DEFAULT 0,
  assLon2      INTEGER DEFAULT 0,
  assAngle1    INTEGER DEFAULT 0,
  assAngle2    INTEGER DEFAULT 0,
  assClockwise BOOLEAN NOT NULL ON CONFLICT REPLACE DEFAULT 0
);

CREATE TABLE tblAttrKeyValue (
  avaPk    INTEGER PRIMARY KEY,
  attPk    INTEGER DEFAULT 0, -- Foreign key to attribute
  avaValue TEXT COLLATE NOCASE CHECK (length(avaValue) <= 50), -- An attribute value
  avaNum   INTEGER DEFAULT 0 -- The numeric value of this value
);

CREATE TABLE tblAttribute (
  attPk   INTEGER PRIMARY KEY, -- Primary key for a pilot attribute
  attName TEXT COLLATE NOCASE CHECK (length(attName) <= 50) -- Name for a user definable pilot attribute, for ex. Club, Age Class, ...
);

CREATE TABLE tblAttributeValue (
  avaPk      INTEGER PRIMARY KEY,
  attPk      INTEGER DEFAULT 0 REFERENCES tblAttribute (attPk), -- Foreign key to attribute
  avaValue   TEXT COLLATE NOCASE CHECK (length(avaValue) <= 50), -- An attribute value
  avaDefault BOOLEAN NOT NULL ON CONFLICT REPLACE DEFAULT 0, -- This value is the default for the attribute
  avaComment TEXT COLLATE NOCASE CHECK (length(avaComment) <= 255) -- An explanation of the value
);

CREATE TABLE tblComment (
  cmtPk    INTEGER PRIMARY KEY, -- Primary key for the comment
  evtEk    INTEGER DEFAULT 0, -- External key to the event
  tasPk    INTEGER, -- Foreign key to the task
  cmtLT24  INTEGER DEFAULT 0, -- LiveTrack24 task ID
  cmtFlags INTEGER DEFAULT 0, -- Comment flags: 1=Processed, 2=Deleted
  cmtType  INTEGER, -- Type of comment: 1=Comment, 2=News, 3=Task, 4=TaskChange, 5=Stopped, 6=Final, 7=Addendum
  cmtTime  REAL, -- Comment creation time
  cmtModif REAL, -- Comment modification time
  cmtText  TEXT COLLATE NOCASE, -- Comment text
  cmtImage TEXT COLLATE NOCASE CHECK (length(cmtImage) <= 255) -- Image link for comment
);

CREATE TABLE tblCompetition (
  comPk        INTEGER PRIMARY KEY DEFAULT 0, -- Primary key for the competition
  comEk        INTEGER DEFAULT 0, -- Foreign Key to a tour
  comName      TEXT COLLATE NOCASE CHECK (length(comName) <= 50), -- Name of the competition
  comSeason    INTEGER DEFAULT 0, -- Season of this competition series
  comSponsor   TEXT COLLATE NOCASE CHECK (length(comSponsor) <= 255), -- For output on reports
  comGraphic   TEXT COLLATE NOCASE CHECK (length(comGraphic) <= 255), -- Path to a graphic file, for output on reports
  comSigned    TEXT COLLATE NOCASE CHECK (length(comSigned) <= 255), -- Path to a signature file, for final reports
  comComment   TEXT COLLATE NOCASE, -- A free comment to the competition
  comFinished  BOOLEAN NOT NULL ON CONFLICT REPLACE DEFAULT 0, -- Is the competition finished and finalised?
  comUpdate    INTEGER DEFAULT 0, -- 0=Leave alone, 1=Update tasks, 2=Ask me
  comUseReg    BOOLEAN NOT NULL ON CONFLICT REPLACE DEFAULT 0, -- Should we honour the pilot registered flag?
  comHash      INTEGER DEFAULT 0, -- Simple hash for pilot waypoints to avoid collisions
  comAbsAcc    INTEGER DEFAULT 0, -- GPS accuracy relative to the ground
  comRelAcc    INTEGER DEFAULT 0, -- GPS accuracy relative to the ground
  comCorrel    INTEGER DEFAULT 0, -- GPS accuracy relative to each other
  comDegrad    INTEGER DEFAULT 0, -- Distance calculation correlation inaccuracy
  comWptAcc    INTEGER DEFAULT 0, -- Max no of minute decimal places to store waypoints
  comWptAlt    BOOLEAN NOT NULL ON CONFLICT REPLACE DEFAULT 0, -- Always include altitudes in waypoint names?
  comDefNat    INTEGER DEFAULT 0, -- Default nation for new pilots.
  comDefFem    BOOLEAN NOT NULL ON CONFLICT REPLACE DEFAULT 0, -- Are new pilots female by default?
  comFormula   INTEGER DEFAULT 0, -- The scoring formula in use in this competition series.
  comEllipsoid INTEGER, -- The earth model used for distance calculations.
  comTrkServer TEXT COLLATE NOCASE CHECK (length(comTrkServer) <= 50), -- Live-tracking server name
  comTrkScript TEXT COLLATE NOCASE CHECK (length(comTrkScript) <= 50), -- Live-tracking script name
  comPosScript TEXT COLLATE NOCASE CHECK (length(comPosScript) <= 50), -- Current position script name
  comSimScript TEXT COLLATE NOCASE CHECK (length(comSimScript) <= 50), -- Simulation parameters script name
  comTrkIdKey  TEXT COLLATE NOCASE CHECK (length(comTrkIdKey) <= 50), -- Name of live-tracking task identifier
  comPosIdKey  TEXT COLLATE NOCASE CHECK (length(comPosIdKey) <= 50), -- Name of live-tracking task identifier
  comTrkSample INTEGER DEFAULT 0, -- Live-tracking calling interval in seconds
  comTrkUpload INTEGER DEFAULT 0, -- Number of samples between uploads of live leader board
  comTrkSerial BOOLEAN NOT NULL ON CONFLICT REPLACE DEFAULT 0, -- Does the live traking use serial nos to identify trackers
  comTrkActive BOOLEAN NOT NULL ON CONFLICT REPLACE DEFAULT 0, -- Is the live-tracking OK to use?
  comWebRoot   TEXT COLLATE NOCASE CHECK (length(comWebRoot) <= 255), -- Web root of results website
  comFtpServer TEXT COLLATE NOCASE CHECK (length(comFtpServer) <= 50), -- FTP server name
  comFtpFolder TEXT COLLATE NOCASE CHECK (length(comFtpFolder) <= 50), -- FTP live-tracking results folder
  comFtpResult TEXT COLLATE NOCASE CHECK (length(comFtpResult) <= 50), -- FTP main results folder
  comFtpLogin  TEXT COLLATE NOCASE CHECK (length(comFtpLogin) <= 50), -- FTP login name
  comFtpPass   TEXT COLLATE NOCASE CHECK (length(comFtpPass) <= 2054), -- FTP login password, encrypted (hex)
  comFtpAlive  INTEGER DEFAULT 0, -- FTP Keep-alive interval.
  comFtpDbPwd  BOOLEAN NOT NULL ON CONFLICT REPLACE DEFAULT 0, -- Is the FTP password stored in this database?
  comFtpActive BOOLEAN NOT NULL ON CONFLICT REPLACE DEFAULT 0, -- Is the FTP OK to use?
  comMapDelay  INTEGER DEFAULT 0, -- Amount to delay Map, LLB, GE
  comMapTrail  INTEGER DEFAULT 0, -- Length in seconds of Map, GE trails
  comMapSample INTEGER DEFAULT 0, -- Sample interval for Map, GE trails
  comSqlServer TEXT COLLATE NOCASE CHECK (length(comSqlServer) <= 50), -- SQL DB server name
  comSqlLogin  TEXT COLLATE NOCASE CHECK (length(comSqlLogin) <= 50), -- SQL DB login name
  comSqlPass   TEXT COLLATE NOCASE CHECK (length(comSqlPass) <= 2054), -- SQL DB login password, encrypted (hex)
  comSqlDBase  TEXT COLLATE NOCASE CHECK (length(comSqlDBase) <= 50), -- SQL DB database name
  comSqlComTbl TEXT COLLATE NOCASE CHECK (length(comSqlComTbl) <= 255), -- SQL DB commentary table
  comSqlDbPwd  BOOLEAN NOT NULL ON CONFLICT REPLACE DEFAULT 0, -- Is the SQL DB password stored in this database?
  comSqlActive BOOLEAN NOT NULL ON CONFLICT REPLACE DEFAULT 0, -- Is the SQL DB OK to use?
  comSqlExtCom BOOLEAN NOT NULL ON CONFLICT REPLACE DEFAULT 0, -- Use an external commentary table?
  comPrevDB    TEXT COLLATE NOCASE CHECK (length(comPrevDB) <= 50), -- Previous comp database.
  comOveralls  INTEGER DEFAULT 1, -- Overalls scoring ID
  comWomens    INTEGER DEFAULT 2 -- Womens scoring ID
);

CREATE TABLE tblDatabaseInfo (
  dbiType    INTEGER PRIMARY KEY DEFAULT 0, -- Type of this database: 1=Competition 2=Catalog
  dbiVersion INTEGER DEFAULT 0, -- Version of this database: 400 = Tulo 4.0
  dbiGPSVer  INTEGER DEFAULT 0, -- Aerotally Version: 3 1 016 = 3.1 #16
  dbiQuirks  INTEGER DEFAULT 0, -- Backwards compatibility: 1 = LO bug.
  dbiGoldDB  TEXT COLLATE NOCASE CHECK (length(dbiGoldDB) <= 50) -- Reference DB for regression testing.
);

CREATE TABLE tblEvent (
  evtPk         INTEGER PRIMARY KEY, -- Primary key for the event
  evtEk         INTEGER DEFAULT 0, -- External key for the event
  oriPk         INTEGER DEFAULT 0, -- Key to the event's origin
  gapPk         INTEGER DEFAULT 0, -- Key to the event's GAP parameters
  avaPk         INTEGER DEFAULT 8, -- Key to the event's single parameter
  evtDateFrom   REAL, -- The date of the first task of the event
  evtDateTo     REAL, -- The date of the last task of the event
  evtSponsor    TEXT COLLATE NOCASE, -- For output on reports
  evtGraphic    TEXT COLLATE NOCASE CHECK (length(evtGraphic) <= 255), -- Path to a graphic file, for output on reports
  evtStarted    BOOLEAN NOT NULL ON CONFLICT REPLACE DEFAULT 0, -- Event is now running
  evtFinished   BOOLEAN NOT NULL ON CONFLICT REPLACE DEFAULT 0, -- Event is now finished
  evtLocTime    INTEGER DEFAULT 0, -- Local time of the event
  evtAltType    INTEGER DEFAULT 0, -- Altitude type: 1=GPS, 2=Baro, 3=GPS-Baro, 4=Baro-GPS
  evtDefZone    INTEGER DEFAULT 0, -- Default UTM zone. Only for legacy comps with TRK files
  evtDefType    INTEGER DEFAULT 0, -- Default type: 1=Cylinder, 2=FAI, 3=Beer
  evtDefRadius  INTEGER DEFAULT 0, -- Default radius of cylinder turnpoints
  evtBestPos    BOOLEAN NOT NULL ON CONFLICT REPLACE DEFAULT 0, -- Score the pilot to his best position
  evtPerimDist  BOOLEAN NOT NULL ON CONFLICT REPLACE DEFAULT 0, -- Compute distances to cylinder perimeters
  evtLandDecl   BOOLEAN NOT NULL ON CONFLICT REPLACE DEFAULT 0, -- Use the last mark-point as a landing declaration
  evtFltAbsDist INTEGER DEFAULT 0, -- Max horizontal distance between track points
  evtFltHSpeed  INTEGER DEFAULT 0, -- Max horizontal speed between track points
  evtFltVSpeed  INTEGER DEFAULT 0, -- Max vertical speed between track points
  evtLiveError  INTEGER DEFAULT 0, -- Extra error on cylinders for live-tracking
  evtLiveGlide  INTEGER DEFAULT 0, -- Average gliding speed for live-tracking
  evtLiveSpeed  INTEGER DEFAULT 0, -- Average progress speed for live-tracking
  evtLiveMaxGap INTEGER DEFAULT 0, -- Max gap allowed in a scorable live track.
  evtCheckLT    BOOLEAN NOT NULL ON CONFLICT REPLACE DEFAULT 0, -- Control whether trackers have been returned.
  evtDevalue    INTEGER DEFAULT 0, -- Event devaluation overall
  evtDevalueW   INTEGER DEFAULT 0 -- Event devaluation women only
);

CREATE TABLE tblEventScoring (
  escPk      INTEGER PRIMARY KEY,
  evtPk      INTEGER DEFAULT 0,
  scrPk      INTEGER DEFAULT 0,
  sumPk      INTEGER DEFAULT 0,
  escCompute BOOLEAN NOT NULL ON CONFLICT REPLACE DEFAULT 0
);

CREATE TABLE tblGPS (
  gpsPk     INTEGER PRIMARY KEY, -- Primary Key
  evtPk     INTEGER DEFAULT 0, -- The event for which the GPS is registered
  pilPk     INTEGER DEFAULT 0, -- The owner of this GPS
  gpsType   INTEGER DEFAULT 0, -- The type of GPS
  gpsSerial INTEGER DEFAULT 0, -- The serial number of the GPS
  gpsIgcId  TEXT COLLATE NOCASE CHECK (length(gpsIgcId) <= 3), -- The IGC Serial No
  gpsDesc   TEXT COLLATE NOCASE CHECK (length(gpsDesc) <= 50) -- A description of this GPS
);

CREATE TABLE tblFolderMove (
  fmvPk   INTEGER PRIMARY KEY,
  fmvFrom TEXT, -- A task folder an import moved aside or made, in the competition folder
  fmvTo   TEXT -- Where it was moved aside; empty for a folder made
);

CREATE TABLE tblGlider (
  gliPk   INTEGER PRIMARY KEY,
  gliEk   INTEGER DEFAULT 0, -- External Key
  manPk   INTEGER REFERENCES tblManufacturer (manPk), -- Foreign key to manufacturer
  gliName TEXT COLLATE NOCASE CHECK (length(gliName) <= 20), -- Glider name
  gliCert INTEGER DEFAULT 0 -- Glider certification
);

CREATE TABLE tblHarness (
  gliPk   INTEGER PRIMARY KEY,
  gliEk   INTEGER DEFAULT 0, -- External Key
  manPk   INTEGER, -- Foreign key to manufacturer
  gliName TEXT COLLATE NOCASE CHECK (length(gliName) <= 20), -- Glider name
  gliCert INTEGER DEFAULT 0 -- Glider certification
);

CREATE TABLE tblIncident (
  incPk         INTEGER PRIMARY KEY, -- Primary key
  resPk         INTEGER DEFAULT 0, -- Key to pilot result
  incWhile      INTEGER DEFAULT 0, -- 1=Launch, 2=Thermal, 3=Soaring, 4=Gliding, 5=Speeding, 6=Avoiding, 7=Acro, 8=Approach, 9=Landing
  incCause      INTEGER DEFAULT 0, -- 1=Frontal, 2=Assymetric, 3=Stall, 4=Spin, 5=Parachutal, 6=Mid Air, 7=Cables, 8=Obstacle, 9=Failure, 10=Overpowered, 11=Unlandable
  incTooLow     BOOLEAN NOT NULL ON CONFLICT REPLACE DEFAULT 0, -- Was the pilot too low to do anything?
  incCascade    BOOLEAN NOT NULL ON CONFLICT REPLACE DEFAULT 0, -- Was there a cascade?
  incCravat     BOOLEAN NOT NULL ON CONFLICT REPLACE DEFAULT 0, -- Was there a cravat?
  incTwists     BOOLEAN NOT NULL ON CONFLICT REPLACE DEFAULT 0, -- Did the pilot get twisted?
  incSpiral     BOOLEAN NOT NULL ON CONFLICT REPLACE DEFAULT 0, -- Was there a spiral dive?
  incFailure    BOOLEAN NOT NULL ON CONFLICT REPLACE DEFAULT 0, -- Was there a glider failure?
  incReserve1   INTEGER DEFAULT 0, -- 1=NA, 2=No attempt, 3=No time, 4=Not able, 5=Failed, 6=Success, 7=Accidental
  incReserve2   INTEGER DEFAULT 0, -- 1=NA, 2=No attempt, 3=No time, 4=Not able, 5=Failed, 6=Success, 7=Accidental
  incLanding    INTEGER DEFAULT 0, -- 1=Fields, 2=Marsh, 3=Rough, 4=Bushes, 5=Low trees, 6=Big Trees, 7=Rocks, 8=Cliffs, 9=Ravine, 10=Cables, 11=Buildings, 12=Paved, 13=Fence, 14=Vehicle, 15=Water
  incLocation   INTEGER DEFAULT 0, -- 1=Plain, 2=Valley, 3=Ravine, 4=Slope, 5=Ridge, 6=Built up
  incInjury     INTEGER DEFAULT 0, -- 1=None, 2=Minor, 3=Hospital, 4=Permanent, 5=Threatening, 6=Fatal
  incAccess     INTEGER DEFAULT 0, -- 1=Easy, 2=Distant, 3=Difficult, 4=Harmful, 5=Dangerous, 6=Inaccessible
  incFirstAid   BOOLEAN NOT NULL ON CONFLICT REPLACE DEFAULT 0, -- Was first aid used?
  incAmbulance  BOOLEAN NOT NULL ON CONFLICT REPLACE DEFAULT 0, -- Was the ambulance used?
  incMtnRescue  BOOLEAN NOT NULL ON CONFLICT REPLACE DEFAULT 0, -- Was the mountain rescue called out?
  incHelicopter BOOLEAN NOT NULL ON CONFLICT REPLACE DEFAULT 0, -- Was the helicopter called out?
  incSelfRescue BOOLEAN NOT NULL ON CONFLICT REPLACE DEFAULT 0, -- Was the pilot able/forced to extract himself?
  incWeather    INTEGER DEFAULT 0, -- 1=Wind, 2=Strong, 3=CuNim, 4=Turbulence, 5=Shear, 6=Leeside, 7=Rain
  incReaction   INTEGER DEFAULT 0, -- 1=Overconfidence, 2=Aggressive, 3=Cloud Flying, 4=Disorientation, 5=Indecision, 6=Inattention, 7=Fatigue, 8=Inexperience
  incComment    TEXT COLLATE NOCASE, -- More detailed description of the incident
  incSubmitted  BOOLEAN NOT NULL ON CONFLICT REPLACE DEFAULT 0 -- Has this incident been submitted?
);

CREATE TABLE tblLevelCall (
  lvlPk        INTEGER PRIMARY KEY, -- Primary key
  resPk        INTEGER, -- Foreign key to the main result
  lvlLevel     INTEGER DEFAULT 0, -- 1-3
  lvlTime      REAL,
  lvlLatitude  INTEGER DEFAULT 0,
  lvlLongitude INTEGER DEFAULT 0,
  lvlBarAlt    INTEGER DEFAULT 0,
  lvlGpsAlt    INTEGER DEFAULT 0
);

CREATE TABLE tblManufacturer (
  manPk   INTEGER PRIMARY KEY, -- Primary key of manufacturer
  manEk   INTEGER DEFAULT 0, -- External Key
  manName TEXT COLLATE NOCASE CHECK (length(manName) <= 20) -- Name of manufacturer, for ex. UP
);

CREATE TABLE tblNation (
  natPk        INTEGER PRIMARY KEY, -- Primary Key (ISO3166)
  natEk        INTEGER DEFAULT 0, -- External Key
  natOk        INTEGER DEFAULT 0, -- Old Key
  natName      TEXT COLLATE NOCASE CHECK (length(natName) <= 48), -- Nation Long Name
  natCode2     TEXT COLLATE NOCASE CHECK (length(natCode2) <= 2), -- Nation Code 2 Character (ISO3166)
  natCode3     TEXT COLLATE NOCASE CHECK (length(natCode3) <= 3), -- Nation Code 3 Character (ISO3166)
  natCodeIOC   TEXT COLLATE NOCASE CHECK (length(natCodeIOC) <= 3), -- IOC Code (incomplete, but used by FS)
  natContinent INTEGER DEFAULT 0, -- VYD Continent
  natCommon    BOOLEAN NOT NULL ON CONFLICT REPLACE DEFAULT 0 -- Is this nation commonly used?
);

CREATE TABLE tblOrigin (
  oriPk    INTEGER PRIMARY KEY, -- If only a nation is entered
  natPk    INTEGER, -- Foreign key to nation
  oriName  TEXT COLLATE NOCASE CHECK (length(oriName) <= 50), -- Region, for exampleTirol
  oriCode2 TEXT COLLATE NOCASE CHECK (length(oriCode2) <= 50), -- Two letter abbreviation for the region
  oriCode3 TEXT COLLATE NOCASE CHECK (length(oriCode3) <= 3) -- Three letter abbreviation for the region
);

CREATE TABLE tblOveralls (
  ovrPk    INTEGER PRIMARY KEY,
  escPk    INTEGER DEFAULT 0,
  pilPk    INTEGER DEFAULT 0,
  ovrScore INTEGER DEFAULT 0,
  ovrTeam  INTEGER DEFAULT 0,
  ovrDrop  BOOLEAN NOT NULL ON CONFLICT REPLACE DEFAULT 0
);

CREATE TABLE tblParams (
  gapPk        INTEGER PRIMARY KEY, -- Primary key for the GAP parameters
  gapMinDist   INTEGER DEFAULT 0,
  gapNomDist   INTEGER DEFAULT 0,
  gapNomGoal   INTEGER DEFAULT 0,
  gapNomTime   INTEGER DEFAULT 0,
  gapNomLnch   INTEGER DEFAULT 0,
  gapESOnly    INTEGER DEFAULT 0,
  gapESGoal    BOOLEAN NOT NULL ON CONFLICT REPLACE DEFAULT 0,
  gapTVRank    INTEGER DEFAULT 0,
  gapJumpGun   INTEGER DEFAULT 0,
  gapNormDQ    INTEGER DEFAULT 0,
  gapThresh1   INTEGER DEFAULT 0,
  gapThresh0   INTEGER DEFAULT 0,
  gapUsage     INTEGER DEFAULT 0,
  gapFixedLO   BOOLEAN NOT NULL ON CONFLICT REPLACE DEFAULT 0,
  gapEarlyLO   INTEGER DEFAULT 0,
  gapFixedDQ   INTEGER DEFAULT 0,
  gapDist500   INTEGER DEFAULT 0,
  gapStopGlide INTEGER DEFAULT 0,
  gapESCone    INTEGER DEFAULT 0,
  gapQuirks    INTEGER DEFAULT 0 -- 1=Goal, 2=EQ3KM, 4=LT3KM, 8=FixLO (none set for latest)
);

CREATE TABLE tblPilot (
  pilPk         INTEGER PRIMARY KEY, -- Primary Key
  pilEk         INTEGER DEFAULT 0, -- External Key
  pilCompId     INTEGER DEFAULT 0, -- Pilot's Competition ID
  pilCivlId     INTEGER DEFAULT 0, -- Pilot's CIVL ID
  pilFirstName  TEXT COLLATE NOCASE CHECK (length(pilFirstName) <= 50), -- Pilot's first name (_ = space)
  pilLastName   TEXT COLLATE NOCASE CHECK (length(pilLastName) <= 50), -- Pilot's surname (_ = space)
  pilFemale     BOOLEAN NOT NULL ON CONFLICT REPLACE DEFAULT 0, -- Is the pilot female?
  pilAbbrev     INTEGER DEFAULT 0, -- Parts of the pilot's name to abbreviate
  gliPk         INTEGER REFERENCES tblGlider (gliPk), -- Key to pilot's glider
  harPk         INTEGER, -- Key to pilot's harness
  oriPk         INTEGER, -- Key to pilot's origin or nation
  pilSponsor    TEXT COLLATE NOCASE CHECK (length(pilSponsor) <= 50), -- Pilot's sponsor to appear in reports
  pilAddress    TEXT COLLATE NOCASE, -- Pilot's address data
  natPk         INTEGER DEFAULT 0, -- Key to pilot's country of residence
  pilPhone      TEXT COLLATE NOCASE CHECK (length(pilPhone) <= 50), -- Pilot's home telephone
  pilMobile     TEXT COLLATE NOCASE CHECK (length(pilMobile) <= 50), -- Pilot's mobile telephone
  pilEmail      TEXT COLLATE NOCASE CHECK (length(pilEmail) <= 50), -- Pilot's email address
  pilComment    TEXT COLLATE NOCASE, -- A free comment to the pilot
  avaPk1        INTEGER DEFAULT 1 REFERENCES tblAttributeValue (avaPk), -- Key to pilot attibute 1
  avaPk2        INTEGER DEFAULT 4 REFERENCES tblAttributeValue (avaPk), -- Key to pilot attibute 2
  avaPk3        INTEGER DEFAULT 6 REFERENCES tblAttributeValue (avaPk), -- Key to pilot attibute 3
  avaPk4        INTEGER DEFAULT 7 REFERENCES tblAttributeValue (avaPk), -- Key to pilot attibute 4
  pilRegistered BOOLEAN NOT NULL ON CONFLICT REPLACE DEFAULT 0, -- Is the pilot registered for this event?
  pilFaiCard    BOOLEAN NOT NULL ON CONFLICT REPLACE DEFAULT 0, -- Does the pilot possess an FAI Card?
  pilCivlOK     BOOLEAN NOT NULL ON CONFLICT REPLACE DEFAULT 0, -- Has the pilot's CIVL ID been verified?
  pilTracker    INTEGER DEFAULT 0 -- Pilot's Tracker Serial No
);

CREATE TABLE tblPilotMap (
  pilPk INTEGER PRIMARY KEY DEFAULT 0,
  resPk INTEGER DEFAULT 0
);

CREATE TABLE tblPoints (
  ptsPk    INTEGER PRIMARY KEY,
  tscPk    INTEGER DEFAULT 0,
  resPk    INTEGER DEFAULT 0,
  ptsDist  INTEGER DEFAULT 0,
  ptsTime  INTEGER DEFAULT 0,
  ptsDep   INTEGER DEFAULT 0,
  ptsArr   INTEGER DEFAULT 0,
  ptsScore INTEGER DEFAULT 0,
  ptsDrop  INTEGER DEFAULT 0
);

CREATE TABLE tblPointsUse (
  usePk    INTEGER PRIMARY KEY, -- Primary key; rows made in bulk get the next free key
  tscPk    INTEGER DEFAULT 0,
  ptsPk    INTEGER DEFAULT 0,
  ovrPk    INTEGER DEFAULT 0,
  useScore INTEGER DEFAULT 0
);

CREATE TABLE tblRemind (
  remPk        INTEGER PRIMARY KEY,
  resPk        INTEGER DEFAULT 0, -- Key to pilot result
  remType      INTEGER DEFAULT 0, -- 1=Pen %Own, 2=Pen %Win, 3=Pen Abs, 4=Bonus Avg, 5=Bonus Abs
  remComment   TEXT COLLATE NOCASE CHECK (length(remComment) <= 90), -- Text of the reminder
  remDelivered BOOLEAN NOT NULL ON CONFLICT REPLACE DEFAULT 0 -- Has the reminder been flagged?
);

CREATE TABLE tblResult (
  resPk        INTEGER PRIMARY KEY, -- Primary key
  pilPk        INTEGER REFERENCES tblPilot (pilPk), -- Foreign key to the pilot
  tasPk        INTEGER REFERENCES tblTask (tasPk), -- Foreign key to the task
  resLiveType  INTEGER DEFAULT 0, -- Status from live-tracking data; 0=NYP, 1=ABS, 2=DNF, 3=MIN, 4=LO, 5=STOP, 6=STPE, 7=STPG, 8=MISS, 9=GOAL
  resRealType  INTEGER DEFAULT 0, -- Status from GPS download; 0=NYP, 1=ABS, 2=DNF, 3=MIN, 4=LO, 5=STOP, 6=STPE, 7=STPG, 8=MISS, 9=GOAL
  resFlags     INTEGER DEFAULT 0, -- Result flags; 1= bad G-record, 2 = airspace violation, 4 = Landed to assist
  resReached   INTEGER DEFAULT 0, -- Number of correctly passed turnpoints.
  resDistance  INTEGER DEFAULT 0, -- Distance (m) flown to best position in task
  resDistSS    INTEGER DEFAULT 0, -- Distance (m) flown in speed section
  resDistStop  INTEGER DEFAULT 0, -- Distance (m) to pilot position when stopped
  resAltIsGps  BOOLEAN NOT NULL ON CONFLICT REPLACE DEFAULT 0, -- Is the used altitude GPS altitude?
  resAltMax    INTEGER DEFAULT 0, -- Pilot's maximum altitude over the course
  resAltStop   INTEGER DEFAULT 0, -- Pilot's altitude (m) above goal when stopped
  resAltGoalG  INTEGER DEFAULT 0, -- Pilot's GPS altitude (m) at goal when landing
  resAltGoalP  INTEGER DEFAULT 0, -- Pilot's pressure altitude (m) at goal when landing
  resAltManual INTEGER DEFAULT 0, -- Manual setting of landing altitude
  resMaxLift   INTEGER DEFAULT 0, -- Best lift encountered on the flight
  resMaxSink   INTEGER DEFAULT 0, -- Worst sink encountered on the flight
  resSSTime    REAL, -- Start of speed section time
  resESTime    REAL, -- End of speed section time
  resMinTime   REAL, -- Start time of leadout area
  resMaxTime   REAL, -- End time of leadout area
  resLandTime  REAL, -- Landing time
  resLeadOut   DOUBLE DEFAULT 0, -- Partial leadout area from tracklog analysis
  resLeadCoeff DOUBLE DEFAULT 0, -- Leading coeff from partial area and task maxima
  resEstimate  INTEGER DEFAULT 0, -- Estimated elapsed seconds based on best speed.
  resMessage   TEXT COLLATE NOCASE CHECK (length(resMessage) <= 50), -- Message to the pilot
  gliPk        INTEGER, -- Locks current pilot glider into task result
  harPk        INTEGER, -- Locks current pilot harness into task result
  oriPk        INTEGER, -- Locks current pilot origin into task result
  avaPk1       INTEGER DEFAULT 0, -- Locks current pilot attributes into task result
  avaPk2       INTEGER DEFAULT 0, -- Locks current pilot attributes into task result
  avaPk3       INTEGER DEFAULT 0, -- Locks current pilot attributes into task result
  avaPk4       INTEGER DEFAULT 0, -- Locks current pilot attributes into task result
  resTracker   INTEGER DEFAULT 0, -- Locks live tracker serial no into task result
  resVerified  TEXT COLLATE NOCASE CHECK (length(resVerified) <= 64) -- Stamp of the task definition the result was verified against
);

CREATE TABLE tblScoring (
  scrPk       INTEGER PRIMARY KEY,
  sumPk       INTEGER DEFAULT 0,
  scrPkSrc    INTEGER DEFAULT 0,
  scrName     TEXT COLLATE NOCASE CHECK (length(scrName) <= 50),
  scrCrib     INTEGER DEFAULT 0,
  scrFilter   BOOLEAN NOT NULL ON CONFLICT REPLACE DEFAULT 0,
  scrSex      INTEGER DEFAULT 0,
  oriPk       INTEGER DEFAULT 0,
  scrCont     INTEGER DEFAULT 0,
  avaPk1      INTEGER DEFAULT 0,
  avaPk2      INTEGER DEFAULT 0,
  avaPk3      INTEGER DEFAULT 0,
  avaPk4      INTEGER DEFAULT 0,
  scrTeam     INTEGER DEFAULT 0,
  scrMaxTm    INTEGER DEFAULT 0,
  scrPosTm    INTEGER DEFAULT 0,
  scrPerTsk   BOOLEAN NOT NULL ON CONFLICT REPLACE DEFAULT 0,
  scrDispZero BOOLEAN NOT NULL ON CONFLICT REPLACE DEFAULT 0,
  scrLess1    BOOLEAN NOT NULL ON CONFLICT REPLACE DEFAULT 0,
  scrLess2    BOOLEAN NOT NULL ON CONFLICT REPLACE DEFAULT 0,
  scrLess3    BOOLEAN NOT NULL ON CONFLICT REPLACE DEFAULT 0,
  scrLess4    BOOLEAN NOT NULL ON CONFLICT REPLACE DEFAULT 0
);

CREATE TABLE tblStagedTrack (
  stgToken  TEXT, -- A track stored but not yet in its place: its journal's name
  stgOrder  INTEGER DEFAULT 0, -- The order the stores were committed in
  stgPilot  INTEGER, -- The pilot the track was stored for
  stgNumber INTEGER -- The number it was stored under; null once its pilot is deleted
);

CREATE TABLE tblSumming (
  sumPk        INTEGER PRIMARY KEY,
  sumName      TEXT COLLATE NOCASE CHECK (length(sumName) <= 50),
  sumFormula   INTEGER DEFAULT 0,
  sumTarget    INTEGER DEFAULT 0,
  avaPk        INTEGER DEFAULT 0,
  sumUseSTD    BOOLEAN NOT NULL ON CONFLICT REPLACE DEFAULT 0,
  sumTaskDrop  TEXT COLLATE NOCASE CHECK (length(sumTaskDrop) <= 50),
  sumIncludeLV BOOLEAN NOT NULL ON CONFLICT REPLACE DEFAULT 0,
  sumDropUseLV BOOLEAN NOT NULL ON CONFLICT REPLACE DEFAULT 0,
  sumDropForLV BOOLEAN NOT NULL ON CONFLICT REPLACE DEFAULT 0,
  sumMinTasks  BOOLEAN NOT NULL ON CONFLICT REPLACE DEFAULT 0,
  sumUseFTV    BOOLEAN NOT NULL ON CONFLICT REPLACE DEFAULT 0,
  sumDropFTV   INTEGER DEFAULT 0,
  sumTaskVal   INTEGER DEFAULT 0,
  sumUseDiff   BOOLEAN NOT NULL ON CONFLICT REPLACE DEFAULT 0
);

CREATE TABLE tblTask (
  tasPk          INTEGER PRIMARY KEY,
  tasEk          INTEGER DEFAULT 0,
  evtPk          INTEGER DEFAULT 0, -- The event in which this task was run.
  gapPk          INTEGER DEFAULT 0, -- The parameters for scoring this task
  tasName        TEXT COLLATE NOCASE CHECK (length(tasName) <= 50), -- The name of this task
  tasDate        REAL, -- The date of this task
  tasGround      BOOLEAN NOT NULL ON CONFLICT REPLACE DEFAULT 0, -- Is this task a ground start?
  tasTaskType    INTEGER DEFAULT 0, -- Task type: 1=Race, 2=Elapsed, 3=Open, 4=Heading
  tasDistance    INTEGER DEFAULT 0, -- The shortest distance from launch to goal
  tasSSDistance  INTEGER DEFAULT 0, -- The shortest distance from SS to ES
  tasESDistance  INTEGER DEFAULT 0, -- The shortest distance from launch to ES
  tasGPSDistance INTEGER, -- The task distance disregarding cylinder radii
  tasTimes       INTEGER DEFAULT 0, -- Vector of times in use: 1=SSLast, 2=SSClose, 4=ESClose, 8=Stopped
  tasWOpen       REAL, -- Window opening time
  tasWClose      REAL, -- Window closing time
  tasSSOpen      REAL, -- Start opening time
  tasSSFirst     REAL, -- First starting time
  tasSSLast      REAL, -- Last starting time
  tasSSClose     REAL, -- Start closing time
  tasESClose     REAL, -- ESS closing time
  tasLandBy      REAL, -- Task deadline
  tasStopped     REAL, -- Task stopped time
  tasSSClock     TEXT COLLATE NOCASE CHECK (length(tasSSClock) <= 50), -- Clock start definition string
  tasCeiling     INTEGER DEFAULT 0, -- Maximum altitude for this task
  tasVerify      BOOLEAN NOT NULL ON CONFLICT REPLACE DEFAULT 0, -- Does this task need reverifying?
  tasLiveId      TEXT COLLATE NOCASE CHECK (length(tasLiveId) <= 20), -- Live tracking ID
  tasVerified    TEXT COLLATE NOCASE CHECK (length(tasVerified) <= 64) -- Stamp of the task definition its results were last taken under as a whole
);

CREATE TABLE tblTaskScoring (
  tscPk       INTEGER PRIMARY KEY, -- Primary key.
  tasPk       INTEGER DEFAULT 0, -- Task key.
  scrPk       INTEGER DEFAULT 0, -- Scoring method key.
  tscCompute  BOOLEAN NOT NULL ON CONFLICT REPLACE DEFAULT 0, -- Whether this task/scoring method needs computing.
  tscMaxDist  INTEGER DEFAULT 0, -- The maximum distance flown in this task.
  tscMaxAvail INTEGER DEFAULT 0, -- The maximum available points for this task.
  tscMaxScore INTEGER DEFAULT 0, -- The maximum score achieved for this task/scoring method.
  tscMaxOpen  INTEGER DEFAULT 0 -- The maximum score for this task in all scoring methods.
);

CREATE TABLE tblTaskTurnpoint (
  ttpPk        INTEGER PRIMARY KEY,
  tasPk        INTEGER DEFAULT 0 REFERENCES tblTask (tasPk) ON DELETE CASCADE, -- Foreign key to a task
  trnPk        INTEGER DEFAULT 0 REFERENCES tblTurnpoint (trnPk), -- Foreign key to a turnpoint
  ttpOrder     INTEGER DEFAULT 0, -- Number of turnpoint in this task
  ttpFlags     INTEGER DEFAULT 0, -- Task limits/timings: 0=None, 1=TO, 2=SS, 3=GSS, 4=ES, 8=Goal, 12=ESG
  ttpType      INTEGER DEFAULT 0, -- Type of turnpoint: 1=Entry, 2=Exit, 3=FAI, 4=Beer, 5=Line.
  ttpRadius    INTEGER DEFAULT 0, -- Radius of sector in metres.
  ttpSlope     INTEGER DEFAULT 0, -- Slope in metres per kilometre of height.
  ttpRealLat   INTEGER DEFAULT 0, -- If this is a goal line, it's real latitude if significantly different.
  ttpRealLon   INTEGER DEFAULT 0, -- If this is a goal line, it's real longitude if significantly different.
  ttpGpsDist   INTEGER DEFAULT 0, -- Point-to point distance from take-off to this turnpoint.
  ttpRouteLat  INTEGER DEFAULT 0, -- Latitude of optimum point for whole route.
  ttpRouteLon  INTEGER DEFAULT 0, -- Longitude of optimum point for whole route.
  ttpRouteDist INTEGER DEFAULT 0, -- Optimum distance from take-off to this optimum point.
  ttpRaceLat   INTEGER DEFAULT 0, -- Latitude of optimum point for speed section.
  ttpRaceLon   INTEGER DEFAULT 0, -- Longitude of optimum point for speed section.
  ttpRaceDist  INTEGER DEFAULT 0 -- Optimum distance from race start to this optimum point.
);

CREATE TABLE tblTeamPoints (
  tmpPk     INTEGER PRIMARY KEY,
  tscPk     INTEGER DEFAULT 0,
  tmpTeam   INTEGER DEFAULT 0,
  tmpScore  INTEGER DEFAULT 0,
  tmpRnkPts INTEGER DEFAULT 0
);

CREATE TABLE tblTracker (
  trkPk      INTEGER PRIMARY KEY,
  resPk      INTEGER DEFAULT 0,
  trkTime    REAL,
  trkCurrLat INTEGER DEFAULT 0,
  trkCurrLon INTEGER DEFAULT 0,
  trkPrevLat INTEGER DEFAULT 0,
  trkPrevLon INTEGER DEFAULT 0,
  trkAltGPS  INTEGER DEFAULT 0,
  trkAltAGL  INTEGER DEFAULT 0,
  trkSpeed   INTEGER DEFAULT 0,
  trkVario   INTEGER DEFAULT 0,
  trkAngle   INTEGER DEFAULT 0,
  trkStatus  TEXT COLLATE NOCASE CHECK (length(trkStatus) <= 255)
);

CREATE TABLE tblTrackMove (
  tmvPk       INTEGER PRIMARY KEY,
  tmvEvent    INTEGER DEFAULT 0, -- The event of the task folder holding the file
  tmvTask     INTEGER DEFAULT 0, -- The task
  tmvFolder   TEXT, -- The task's subfolder: trk, ltr, ver, pos, igc, kml or lod
  tmvName     TEXT, -- The file's name when it was listed
  tmvVia      TEXT, -- The name it waits under while another listed file leaves its new name; empty for none
  tmvTo       TEXT, -- Its new name; for the trash, the name it goes under there (empty: its own)
  tmvNumber   INTEGER DEFAULT 0, -- The pilot number its name holds until it has moved
  tmvToNumber INTEGER DEFAULT 0, -- The pilot number of its new name; 0: it goes to the task's trash folder
  tmvDevice   INTEGER DEFAULT 0, -- The file as it was listed: its device,
  tmvInode    INTEGER DEFAULT 0, -- its inode
  tmvSize     INTEGER DEFAULT 0, -- its size
  tmvModified INTEGER, -- and its modification time in nanoseconds (none from an earlier build); a file put or written at its name since is another
  tmvUnclear  BOOLEAN NOT NULL ON CONFLICT REPLACE DEFAULT 0, -- Its header tells not whether it is a deleted pilot's: it stays, for the director to move
  tmvPilot    TEXT -- The name of the pilot whose file it is, as he was when it was listed (he may be deleted since); for what is said of it
);

CREATE TABLE tblTurnpoint (
  trnPk        INTEGER PRIMARY KEY,
  evtPk        INTEGER DEFAULT 0, -- The event for this turnpoint.
  trnType      INTEGER DEFAULT 0, -- Type of waypoint: 1=Waypt, 2=Launch, 3=Landing, 4=Airspace
  trnName      TEXT COLLATE NOCASE CHECK (length(trnName) <= 3), -- Short name to print on maps
  trnComment   TEXT COLLATE NOCASE CHECK (length(trnComment) <= 40), -- Long name or comment
  trnLatitude  INTEGER DEFAULT 0, -- Latitude in Garmin semicircle units (- = S)
  trnLongitude INTEGER DEFAULT 0, -- Longitude in Garmin semicircle units (- = W)
  trnAltitude  INTEGER DEFAULT 0, -- Altitude in metres
  trnLocked    BOOLEAN NOT NULL ON CONFLICT REPLACE DEFAULT 0 -- Is the wapoint non-editable (set on first upload)
);

CREATE TABLE tblVersion (
  verPk       INTEGER PRIMARY KEY, -- Primary key
  resPk       INTEGER, -- Foreign key to the main result
  verType     INTEGER DEFAULT 0, -- Status from GPS download; 0=NYP, 1=ABS, 2=DNF, 3=MIN, 4=LO, 5=STOP, 6=STPE, 7=STPG, 8=MISS, 9=GOAL
  verFlags    INTEGER DEFAULT 0, -- Result flags; 1= bad G-record, 2 = airspace violation, 4 = Landed to assist
  verNumber   INTEGER DEFAULT 0, -- The serial number of this version
  verOriginal BOOLEAN NOT NULL ON CONFLICT REPLACE DEFAULT 0 -- Is this versaion the original of an edited track?
);

CREATE UNIQUE INDEX tblAttribute_attName ON tblAttribute (attName);
CREATE UNIQUE INDEX tblManufacturer_manName ON tblManufacturer (manName);
CREATE UNIQUE INDEX tblOrigin_oriName_natPk ON tblOrigin (oriName, natPk);
CREATE UNIQUE INDEX tblResult_tasPk_pilPk ON tblResult (tasPk, pilPk);
CREATE UNIQUE INDEX tblTaskTurnpoint_ttpOrder_tasPk ON tblTaskTurnpoint (ttpOrder, tasPk);
CREATE INDEX tblAttrKeyValue_avaNum ON tblAttrKeyValue (avaNum);
CREATE INDEX tblAttrKeyValue_attPk ON tblAttrKeyValue (attPk);
CREATE INDEX tblAttributeValue_attPk ON tblAttributeValue (attPk);
CREATE INDEX tblGPS_gpsIgcId ON tblGPS (gpsIgcId);
CREATE INDEX tblGlider_gliName ON tblGlider (gliName);
CREATE INDEX tblGlider_manPk ON tblGlider (manPk);
CREATE INDEX tblLevelCall_resPk ON tblLevelCall (resPk);
CREATE INDEX tblPilot_pilCivlId ON tblPilot (pilCivlId);
CREATE INDEX tblResult_pilPk ON tblResult (pilPk);
CREATE INDEX tblResult_tasPk ON tblResult (tasPk);
CREATE INDEX tblTask_tasLiveId ON tblTask (tasLiveId);
CREATE INDEX tblVersion_resPk ON tblVersion (resPk);
-- Serves the cascading delete of a task's turnpoints.
CREATE INDEX tblTaskTurnpoint_tasPk ON tblTaskTurnpoint (tasPk);
-- Scoring reaches an event's tasks, a task's scoring, points, use and team rows and a method's
-- overall rows by these keys; registering reaches a pilot's overall rows, and adding a result's
-- points row looks it up by both its keys. Without them every lookup scans the table, or every
-- pilot's rows of a task.
CREATE INDEX tblOveralls_escPk_pilPk ON tblOveralls (escPk, pilPk);
CREATE INDEX tblOveralls_pilPk_escPk ON tblOveralls (pilPk, escPk);
CREATE INDEX tblTask_evtPk ON tblTask (evtPk);
CREATE INDEX tblTaskScoring_tasPk ON tblTaskScoring (tasPk);
CREATE INDEX tblPoints_resPk ON tblPoints (resPk);
CREATE INDEX tblPoints_tscPk_resPk ON tblPoints (tscPk, resPk);
CREATE INDEX tblPointsUse_ovrPk ON tblPointsUse (ovrPk);
CREATE INDEX tblPointsUse_ptsPk ON tblPointsUse (ptsPk);
CREATE INDEX tblTeamPoints_tscPk ON tblTeamPoints (tscPk);
-- An airspace's segments are read, and deleted, by its key: every flight verified reads them.
CREATE INDEX tblAirspaceSeg_aspPk ON tblAirspaceSeg (aspPk);

-- Saved queries. Access booleans are tested as non-zero; "&" joins texts with
-- Null read as ''; divisions that Access made in floating point are written as
-- integer bit tests or with a REAL operand.

-- Display name: bits 1 and 2 of pilAbbrev cut the first name to the part after
-- or before its first "_", bits 4 and 8 the last name; a name without "_" is
-- shown whole. A "_" left stands for a blank inside a name.
CREATE VIEW qryPilot AS
SELECT *,
  replace(ifnull(CASE WHEN pilAbbrev % 4 <> 0 AND instr(pilFirstName, '_') > 0 THEN
      CASE WHEN pilAbbrev % 2 <> 0
        THEN substr(pilFirstName, instr(pilFirstName, '_') + 1)
        ELSE substr(pilFirstName, 1, instr(pilFirstName, '_') - 1) END
    ELSE pilFirstName END, '')
  || ' ' ||
  ifnull(CASE WHEN pilAbbrev > 3 AND instr(pilLastName, '_') > 0 THEN
      CASE WHEN (pilAbbrev / 4) % 2 <> 0
        THEN substr(pilLastName, instr(pilLastName, '_') + 1)
        ELSE substr(pilLastName, 1, instr(pilLastName, '_') - 1) END
    ELSE pilLastName END, ''), '_', ' ') AS pilName
FROM tblPilot;

CREATE VIEW qryResult AS
SELECT tblResult.*, tblTask.evtPk, qryPilot.pilCompId, qryPilot.pilCivlId, qryPilot.pilName,
  qryPilot.pilFemale,
  iif(tblResult.gliPk, ifnull(glid.gliName, ''), '') || iif(tblResult.harPk, '/' || ifnull(harn.gliName, ''), '')
    AS gliString,
  iif(tblNation.natPk, tblNation.natCode3, '') AS natCode, tblNation.natContinent, qryPilot.pilSponsor,
  qryPilot.pilFaiCard
FROM tblResult
  INNER JOIN tblTask ON tblResult.tasPk = tblTask.tasPk
  INNER JOIN qryPilot ON tblResult.pilPk = qryPilot.pilPk
  INNER JOIN tblOrigin ON tblResult.oriPk = tblOrigin.oriPk
  INNER JOIN tblNation ON tblOrigin.natPk = tblNation.natPk
  INNER JOIN tblGlider AS glid ON tblResult.gliPk = glid.gliPk
  INNER JOIN tblGlider AS harn ON tblResult.harPk = harn.gliPk
  INNER JOIN tblManufacturer AS gman ON glid.manPk = gman.manPk
  INNER JOIN tblManufacturer AS hman ON harn.manPk = hman.manPk;

CREATE VIEW qryAdjust AS
SELECT tblAdjust.*, tblTask.evtPk, tblResult.tasPk, tblResult.pilPk, pilCompId
FROM tblAdjust
  INNER JOIN tblResult ON tblResult.resPk = tblAdjust.resPk
  INNER JOIN tblTask ON tblTask.tasPk = tblResult.tasPk
  INNER JOIN tblPilot ON tblPilot.pilPk = tblResult.pilPk;

CREATE VIEW qryIncident AS
SELECT tblIncident.*, tblTask.evtPk, tblTask.tasPk, tasName, pilPk, pilCompId, pilName
FROM tblIncident
  INNER JOIN qryResult ON qryResult.resPk = tblIncident.resPk
  INNER JOIN tblTask ON tblTask.tasPk = qryResult.tasPk;

CREATE VIEW qryVersion AS
SELECT tblVersion.*, tblTask.evtPk, tblResult.tasPk, tblResult.pilPk, pilCompId
FROM tblVersion
  INNER JOIN tblResult ON tblResult.resPk = tblVersion.resPk
  INNER JOIN tblTask ON tblTask.tasPk = tblResult.tasPk
  INNER JOIN tblPilot ON tblPilot.pilPk = tblResult.pilPk;

CREATE VIEW qryGPS AS
SELECT evtPk, pilPk FROM tblGPS GROUP BY evtPk, pilPk;

CREATE VIEW qryOrigin AS
SELECT oriPk,
  iif(oriPk = tblOrigin.natPk, natName, oriName) AS oriBasic,
  CASE WHEN oriPk = tblOrigin.natPk THEN natName WHEN tblOrigin.natPk = 0 THEN ifnull(oriName, '')
    ELSE ifnull(oriName, '') || ' (' || ifnull(natCode3, '') || ')' END AS oriLabel,
  CASE WHEN oriPk = tblOrigin.natPk THEN natName WHEN tblOrigin.natPk = 0 THEN ifnull(oriName, '')
    ELSE ifnull(oriName, '') || ', ' || ifnull(natName, '') END AS oriTitle,
  natCommon AS oriCommon
FROM tblOrigin INNER JOIN tblNation ON tblNation.natPk = tblOrigin.natPk
ORDER BY oriPk;

CREATE VIEW qryTracker AS
SELECT tblTracker.*, pilPk, tasPk, resLiveType, resFlags, resReached, resDistance, resSSTime,
  resESTime, resLandTime, pilCompId, pilName, pilFemale, natCode, gliString
FROM tblTracker INNER JOIN qryResult ON qryResult.resPk = tblTracker.resPk;

-- Points rows that pass their scoring method's pilot filter, one per use row: ptsPk is the
-- use row's key, ptsRowPk the key of the points row behind it (a view cannot be written:
-- scoring updates the two tables by these keys).
CREATE VIEW qryFilter AS
SELECT tblPointsUse.usePk AS ptsPk, tblPoints.ptsPk AS ptsRowPk, tblPointsUse.tscPk, tblOveralls.escPk,
  tblPoints.ptsDist,
  tblPoints.ptsTime, tblPoints.ptsDep, tblPoints.ptsArr, tblPoints.ptsScore, tblPointsUse.useScore,
  tblTaskScoring.scrPk, tblTaskScoring.tscMaxDist, tblTaskScoring.tscMaxAvail,
  tblTaskScoring.tscMaxScore, tblTaskScoring.tscMaxOpen, tblTaskScoring.tscCompute,
  tblScoring.scrTeam, qryResult.*
FROM tblPointsUse
  INNER JOIN tblOveralls ON tblPointsUse.ovrPk = tblOveralls.ovrPk
  INNER JOIN tblTaskScoring ON tblPointsUse.tscPk = tblTaskScoring.tscPk
  INNER JOIN tblScoring ON tblTaskScoring.scrPk = tblScoring.scrPk
  INNER JOIN tblPoints ON tblPointsUse.ptsPk = tblPoints.ptsPk
  INNER JOIN qryResult ON tblPoints.resPk = qryResult.resPk
WHERE NOT tblScoring.scrFilter
  OR ((tblScoring.scrSex = 0 OR iif(qryResult.pilFemale, 2, 1) = tblScoring.scrSex)
  AND (tblScoring.oriPk = 0 OR qryResult.oriPk = tblScoring.oriPk)
  AND (tblScoring.scrCont = 0 OR qryResult.natContinent = tblScoring.scrCont)
  AND (tblScoring.avaPk1 = 0 OR iif(tblScoring.scrLess1, qryResult.avaPk1 >= tblScoring.avaPk1,
                                    qryResult.avaPk1 = tblScoring.avaPk1))
  AND (tblScoring.avaPk2 = 0 OR iif(tblScoring.scrLess2, qryResult.avaPk2 >= tblScoring.avaPk2,
                                    qryResult.avaPk2 = tblScoring.avaPk2))
  AND (tblScoring.avaPk3 = 0 OR iif(tblScoring.scrLess3, qryResult.avaPk3 >= tblScoring.avaPk3,
                                    qryResult.avaPk3 = tblScoring.avaPk3))
  AND (tblScoring.avaPk4 = 0 OR iif(tblScoring.scrLess4, qryResult.avaPk4 >= tblScoring.avaPk4,
                                    qryResult.avaPk4 = tblScoring.avaPk4)));

-- qryFilter with each result once under a method, however many overall levels count its
-- points: the row of the lowest key. A filter on the task or the event reaches through to the
-- tables, as it would not through a DISTINCT subquery.
CREATE VIEW qryFilterOnce AS
SELECT * FROM qryFilter
WHERE NOT EXISTS (SELECT 1 FROM tblPoints AS pts
    INNER JOIN tblPointsUse AS use ON use.ptsPk = pts.ptsPk
    INNER JOIN tblOveralls AS ovr ON use.ovrPk = ovr.ovrPk
    INNER JOIN tblTaskScoring AS tsc ON use.tscPk = tsc.tscPk
  WHERE pts.resPk = qryFilter.resPk AND tsc.scrPk = qryFilter.scrPk AND use.usePk < qryFilter.ptsPk);

-- The team a row counts for under its method's scrTeam: 0 none, 1 sex, 2 origin,
-- 3 to 6 pilot attributes 1 to 4.
CREATE VIEW qryPoints AS
SELECT qryFilter.ptsPk, qryFilter.ptsRowPk, qryFilter.tscPk, qryFilter.scrPk, qryFilter.resPk, qryFilter.tasPk,
  tblTask.evtPk AS tasEvtPk, tblEventScoring.evtPk, qryFilter.pilPk, qryFilter.ptsDist,
  qryFilter.ptsTime, qryFilter.ptsDep, qryFilter.ptsArr, qryFilter.ptsScore, qryFilter.useScore,
  qryFilter.resLiveType, qryFilter.resRealType, qryFilter.resFlags, qryFilter.resSSTime,
  qryFilter.resESTime, qryFilter.resMinTime, qryFilter.resMaxTime, qryFilter.resDistance,
  qryFilter.resDistSS, qryFilter.resDistStop, qryFilter.resAltIsGps, qryFilter.resAltStop,
  qryFilter.resAltGoalG, qryFilter.resAltGoalP, qryFilter.resLeadOut, qryFilter.resLeadCoeff,
  qryFilter.resEstimate, qryFilter.resMessage, qryFilter.pilCompId, qryFilter.pilCivlId,
  qryFilter.pilName, qryFilter.pilFemale, qryFilter.gliPk, qryFilter.harPk, qryFilter.gliString,
  qryFilter.oriPk, qryFilter.natCode, qryFilter.natContinent, qryFilter.pilSponsor,
  qryFilter.pilFaiCard, qryFilter.avaPk1, qryFilter.avaPk2, qryFilter.avaPk3, qryFilter.avaPk4,
  CASE
    WHEN qryFilter.scrTeam < 1 THEN 0
    WHEN qryFilter.scrTeam < 2 THEN iif(qryFilter.pilFemale, 0, 1)
    WHEN qryFilter.scrTeam < 3 THEN qryFilter.oriPk
    WHEN qryFilter.scrTeam < 4 THEN qryFilter.avaPk1
    WHEN qryFilter.scrTeam < 5 THEN qryFilter.avaPk2
    WHEN qryFilter.scrTeam < 6 THEN qryFilter.avaPk3
    WHEN qryFilter.scrTeam < 7 THEN qryFilter.avaPk4
    ELSE 0 END AS avaTeam,
  tblParams.gapMinDist, qryFilter.tscMaxDist, qryFilter.tscMaxAvail, qryFilter.tscMaxScore,
  qryFilter.tscMaxOpen, qryFilter.tscCompute
FROM qryFilter
  INNER JOIN tblEventScoring ON qryFilter.escPk = tblEventScoring.escPk
  INNER JOIN tblTask ON qryFilter.tasPk = tblTask.tasPk
  INNER JOIN tblParams ON tblTask.gapPk = tblParams.gapPk;

CREATE VIEW qryTeamPoints AS
SELECT qryPoints.*, tmpScore, tmpRnkPts
FROM qryPoints INNER JOIN tblTeamPoints ON tblTeamPoints.tscPk = qryPoints.tscPk
WHERE tmpTeam = avaTeam;

-- maxAvail: the summed maxima in thousandths of a point, rounded to whole points
-- with halves to even.
CREATE VIEW qryMaxima AS
SELECT tscPk, tasPk, evtPk, maxDist, (milli + 500) / 1000 - (milli % 2000 = 500) AS maxAvail,
  maxScore
FROM (SELECT tblPoints.tscPk, tblResult.tasPk, tblTask.evtPk, max(resDistance) AS maxDist,
        max(ptsDist) + max(ptsTime) + max(ptsDep) + max(ptsArr) AS milli, max(ptsScore) AS maxScore
      FROM tblPoints
        INNER JOIN tblResult ON tblResult.resPk = tblPoints.resPk
        INNER JOIN tblTask ON tblTask.tasPk = tblResult.tasPk
      GROUP BY tblPoints.tscPk, tblResult.tasPk, tblTask.evtPk);

CREATE VIEW qryTask AS
SELECT tblTask.*, qryMaxima.maxDist AS tasMaxDist, qryMaxima.maxScore AS tasMaxScore
FROM tblTask INNER JOIN qryMaxima ON qryMaxima.tasPk = tblTask.tasPk
WHERE qryMaxima.tscPk / 1000 = 1;

CREATE VIEW qryScoring AS
SELECT tblScoring.*, sumTarget, avaPk
FROM tblScoring LEFT JOIN tblSumming
  ON tblScoring.sumPk = 0 OR tblScoring.sumPk = tblSumming.sumPk;

CREATE VIEW qryEvtQual AS
SELECT tblEvent.evtPk, tblTaskScoring.scrPk, min(tblNation.natCode3) AS natCode,
  sum(tblTaskScoring.tscMaxAvail) AS sumQual
FROM tblTaskScoring
  INNER JOIN tblTask ON tblTaskScoring.tasPk = tblTask.tasPk
  INNER JOIN tblEvent ON tblTask.evtPk = tblEvent.evtPk
  INNER JOIN tblOrigin ON tblEvent.oriPk = tblOrigin.oriPk
  INNER JOIN tblNation ON tblOrigin.natPk = tblNation.natPk
GROUP BY tblEvent.evtPk, tblTaskScoring.scrPk;

CREATE VIEW qryOveralls AS
SELECT tblOveralls.ovrPk, tblEventScoring.evtPk, tblEventScoring.sumPk, tblEventScoring.scrPk,
  qryResult.pilPk, tblOveralls.ovrScore, tblOveralls.ovrTeam, tblOveralls.ovrDrop,
  qryResult.pilCompId, qryResult.pilCivlId, qryResult.pilName, qryResult.pilFemale,
  qryResult.gliString, qryResult.oriPk, qryResult.natCode, qryResult.natContinent,
  qryResult.pilSponsor, qryResult.pilFaiCard, qryResult.avaPk1, qryResult.avaPk2,
  qryResult.avaPk3, qryResult.avaPk4,
  CASE
    WHEN tblScoring.scrTeam < 1 THEN 0
    WHEN tblScoring.scrTeam < 2 THEN iif(qryResult.pilFemale, 0, 1)
    WHEN tblScoring.scrTeam < 3 THEN qryResult.oriPk
    WHEN tblScoring.scrTeam < 4 THEN qryResult.avaPk1
    WHEN tblScoring.scrTeam < 5 THEN qryResult.avaPk2
    WHEN tblScoring.scrTeam < 6 THEN qryResult.avaPk3
    WHEN tblScoring.scrTeam < 7 THEN qryResult.avaPk4
    ELSE 0 END AS avaTeam,
  tblEventScoring.escCompute
FROM tblOveralls
  INNER JOIN tblEventScoring ON tblOveralls.escPk = tblEventScoring.escPk
  INNER JOIN tblScoring ON tblEventScoring.scrPk = tblScoring.scrPk
  INNER JOIN tblPilotMap ON tblOveralls.pilPk = tblPilotMap.pilPk
  INNER JOIN qryResult ON tblPilotMap.resPk = qryResult.resPk;

-- avgDist rounds halves to even; sdvDist is the population standard deviation.
CREATE VIEW qryStopped AS
SELECT tasPk, evtPk, scrPk, tasDist, tasSSDist, tasESDist, sumLO, sumStopLO, sumStopES,
  sumStopGoal, minDist, maxDist,
  round(avgDist) - (avgDist - CAST(avgDist AS INTEGER) = 0.5 AND CAST(avgDist AS INTEGER) % 2 = 0)
    AS avgDist,
  sqrt(max(avgSquare - avgDist * avgDist, 0)) AS sdvDist
FROM (SELECT res.tasPk, tblTask.evtPk, res.scrPk, min(tblTask.tasDistance) AS tasDist,
        min(tblTask.tasSSDistance) AS tasSSDist, min(tblTask.tasESDistance) AS tasESDist,
        sum(iif(res.resRealType < 9, 1, 0)) AS sumLO,
        sum(iif(res.resRealType = 5, 1, 0)) AS sumStopLO,
        sum(iif(res.resRealType = 6, 1, 0)) AS sumStopES,
        sum(iif(res.resRealType = 7, 1, 0)) AS sumStopGoal,
        min(iif(res.resDistance = 0, 999999, res.resDistance)) AS minDist,
        max(res.resDistance) AS maxDist, avg(res.resDistance) AS avgDist,
        avg(res.resDistance * 1.0 * res.resDistance) AS avgSquare
      FROM qryFilterOnce AS res
        INNER JOIN tblTask ON res.tasPk = tblTask.tasPk
      WHERE res.resRealType > 4
      GROUP BY res.tasPk, tblTask.evtPk, res.scrPk);

-- Result counts and extremes per task and method. Times are days since
-- 1899-12-30; 999999 and 0 stand for "no such time" in minima and maxima.
CREATE VIEW qrySumTask AS
SELECT qryFilter.escPk, qryFilter.tasPk, qryFilter.scrPk,
  sum(iif(qryFilter.resRealType = 0, 1, 0)) AS sumNYP,
  sum(iif(qryFilter.resRealType = 1, 1, 0)) AS sumABS,
  sum(iif(qryFilter.resRealType = 2, 1, 0)) AS sumDNF,
  sum(iif(qryFilter.resRealType >= 3 AND qryFilter.resRealType <= 8, 1, 0)) AS sumLO,
  sum(iif(qryFilter.resRealType >= 5 AND qryFilter.resRealType <= 7, 1, 0)) AS sumStop,
  sum(iif(qryFilter.resRealType >= 8, 1, 0)) AS sumES,
  sum(iif(qryFilter.resRealType = 9, 1, 0)) AS sumGOAL,
  min(iif(qryFilter.resDistance = 0, 999999, qryFilter.resDistance)) AS minDist,
  max(qryFilter.resDistance) AS maxDist,
  max(qryFilter.resDistStop) AS maxStop,
  sum(qryFilter.resDistance) AS sumDist,
  min(iif(qryFilter.resRealType >= 8, 999999, qryFilter.resSSTime)) AS minSSLO,
  max(iif(qryFilter.resRealType >= 8, 0, qryFilter.resSSTime)) AS maxSSLO,
  min(iif(qryFilter.resRealType >= 8, qryFilter.resSSTime, 999999)) AS minSS,
  max(iif(qryFilter.resRealType >= 8, qryFilter.resSSTime, 0)) AS maxSS,
  min(iif(qryFilter.resRealType >= 8, qryFilter.resESTime, 999999)) AS minES,
  max(iif(qryFilter.resRealType >= 8, qryFilter.resESTime, 0)) AS maxES,
  min(iif(qryFilter.resRealType = 9, CAST(round(qryFilter.resESTime * 86400)
      - round(qryFilter.resSSTime * 86400) AS INTEGER), 999999)) AS minSecs,
  max(iif(qryFilter.resRealType >= 8, CAST(round(qryFilter.resESTime * 86400)
      - round(qryFilter.resSSTime * 86400) AS INTEGER), 0)) AS maxSecs,
  max(iif(qryFilter.resRealType > 3, qryFilter.resDistSS, 0)) AS maxLcDist,
  min(iif(qryFilter.resLeadOut > 0, qryFilter.resMinTime, 999999)) AS minLcTime,
  max(iif(qryFilter.resLeadOut > 0, qryFilter.resMaxTime, 0)) AS maxLcTime,
  min(iif(qryFilter.resLeadOut > 0, qryFilter.resLeadOut, 1e99)) AS minLcArea,
  max(iif(qryFilter.resLeadOut > 0, qryFilter.resLeadOut, 0)) AS maxLcArea,
  min(iif(qryFilter.resLeadOut > 0, resEstimate, 999999)) AS minEstimate,
  min(qryFilter.resLeadCoeff) AS minLoCoeff
FROM qryFilter
GROUP BY qryFilter.tasPk, qryFilter.scrPk, qryFilter.escPk;

-- tasTimes: 8 end-of-speed-section close set, 16 task stopped. A task of no event (evtPk 0)
-- keeps its rows.
CREATE VIEW qryTotals AS
SELECT qrySumTask.*, tblTask.evtPk, tblTask.tasDistance, tblTask.tasSSDistance,
  tblTask.tasESDistance, tblTask.tasWOpen, tblTask.tasSSOpen,
  iif((tblTask.tasTimes & 8) <> 0, tblTask.tasESClose, tblTask.tasLandBy) AS tasESClose,
  tblTask.tasStopped AS tasStopTime,
  iif((tblTask.tasTimes & 16) <> 0, 1, 0) AS tasStopped,
  ifnull(tblEvent.evtAltType, 0) AS evtAltType, iif(tblEvent.evtFinished, 1, 0) AS evtFinished,
  tblParams.gapMinDist,
  tblParams.gapNomDist, tblParams.gapNomLnch, tblParams.gapNomGoal, tblParams.gapNomTime,
  tblParams.gapESOnly, iif(tblParams.gapESGoal, 1, 0) AS gapESGoal, tblParams.gapTVRank,
  tblParams.gapNormDQ, tblParams.gapDist500, tblParams.gapThresh1, tblParams.gapThresh0,
  tblParams.gapUsage, iif(tblParams.gapFixedLO, 1, 0) AS gapFixedLO, tblParams.gapEarlyLO,
  tblParams.gapFixedDQ, tblParams.gapStopGlide, tblParams.gapQuirks
FROM qrySumTask
  INNER JOIN tblTask ON qrySumTask.tasPk = tblTask.tasPk
  LEFT JOIN tblEvent ON tblTask.evtPk = tblEvent.evtPk
  INNER JOIN tblParams ON tblTask.gapPk = tblParams.gapPk;

CREATE VIEW qrySumEvent AS
SELECT res.evtPk, res.scrPk,
  sum(iif(res.resRealType = 0, 1, 0)) AS sumNYP,
  sum(iif(res.resRealType = 1, 1, 0)) AS sumABS,
  sum(iif(res.resRealType = 2, 1, 0)) AS sumDNF,
  sum(iif(res.resRealType >= 3 AND res.resRealType <= 8, 1, 0)) AS sumLO,
  sum(iif(res.resRealType >= 5 AND res.resRealType <= 7, 1, 0)) AS sumStop,
  sum(iif(res.resRealType >= 8, 1, 0)) AS sumES,
  sum(iif(res.resRealType = 9, 1, 0)) AS sumGOAL,
  sum(res.resDistance) AS sumDist
FROM qryFilterOnce AS res
GROUP BY res.evtPk, res.scrPk;

CREATE VIEW qryTotalsEvt AS
SELECT qrySumEvent.*, iif(tblEvent.evtFinished, 1, 0) AS evtFinished
FROM qrySumEvent INNER JOIN tblEvent ON qrySumEvent.evtPk = tblEvent.evtPk;

-- Value lists of forms.
CREATE VIEW akvAssist AS
SELECT * FROM tblAttrKeyValue WHERE attPk = 22 AND avaNum > 3;

CREATE VIEW akvPenalty AS
SELECT * FROM tblAttrKeyValue WHERE attPk = 22 AND avaNum < 4;

CREATE VIEW akvTeam AS
SELECT *, 0 AS avaPk, 21 AS attPk
FROM (SELECT avaValue, avaNum FROM tblAttrKeyValue WHERE attPk = 21
      UNION SELECT attName AS avaValue, attPk + 2 AS avaNum FROM tblAttribute WHERE attPk < 5) AS sel
ORDER BY avaNum;

CREATE VIEW akvTiming AS
SELECT * FROM tblAttrKeyValue WHERE attPk = 18 AND (avaNum = 0 OR avaNum = 2 OR avaNum = 4);

-- Consistency of the derived scoring tables with their base tables. A scoring
-- method without a summing counts for event and competition results alike.
CREATE VIEW chkBasic AS
SELECT *,
  iif(nTsc = tscOK, 'OK', 'ERROR ' || tscOK) AS tscChk,
  iif(nEsc = escOK, 'OK', 'ERROR ' || escOK) AS escChk,
  iif(nPts = ptsOK, 'OK', 'ERROR ' || ptsOK) AS ptsChk,
  iif(nUse = useOK, 'OK', 'ERROR ' || useOK) AS useChk,
  iif(nOvr = ovrOK, 'OK', 'ERROR ' || ovrOK) AS ovrChk
FROM (SELECT *,
        nTas * nScr AS tscOK,
        nEvt * nSce + nScc AS escOK,
        nRes AS ptsOK,
        nRes * (nSce + nScc) AS useOK,
        nPle * nSce + nPil * nScc AS ovrOK
      FROM (SELECT
        (SELECT count(*) FROM tblEvent) AS nEvt,
        (SELECT count(DISTINCT pilPk) FROM tblGPS) AS nPil,
        (SELECT count(*) FROM qryGPS) AS nPle,
        (SELECT count(*) FROM tblTask) AS nTas,
        (SELECT count(*) FROM tblScoring) AS nScr,
        (SELECT count(*) FROM tblScoring LEFT JOIN tblSumming ON tblSumming.sumPk = tblScoring.sumPk
           WHERE tblSumming.sumPk IS NULL OR tblSumming.sumTarget % 2 > 0) AS nSce,
        (SELECT count(*) FROM tblScoring LEFT JOIN tblSumming ON tblSumming.sumPk = tblScoring.sumPk
           WHERE tblSumming.sumPk IS NULL OR tblSumming.sumTarget / 2 > 0) AS nScc,
        (SELECT count(*) FROM tblSumming) AS nSum,
        (SELECT count(*) FROM tblSumming WHERE sumTarget % 2 > 0) AS nSme,
        (SELECT count(*) FROM tblSumming WHERE sumTarget / 2 > 0) AS nSmc,
        (SELECT count(*) FROM tblTaskScoring) AS nTsc,
        (SELECT count(*) FROM tblEventScoring) AS nEsc,
        (SELECT count(*) FROM tblResult) AS nRes,
        (SELECT count(*) FROM tblPoints) AS nPts,
        (SELECT count(*) FROM tblPointsUse) AS nUse,
        (SELECT count(*) FROM tblOveralls) AS nOvr));

-- The same per event; event 0 holds the competition-wide counts and the
-- competition's own event scorings.
CREATE VIEW chkCounts AS
SELECT *,
  iif(nRes = resOK, 'OK', 'ERROR ' || resOK) AS resChk,
  iif(nTsc = tscOK, 'OK', 'ERROR ' || tscOK) AS tscChk,
  iif(nEsc = escOK, 'OK', 'ERROR ' || escOK) AS escChk,
  iif(nPts = ptsOK, 'OK', 'ERROR ' || ptsOK) AS ptsChk,
  iif(nUse = useOK, 'OK', 'ERROR ' || useOK) AS useChk,
  iif(nOvr = ovrOK, 'OK', 'ERROR ' || ovrOK) AS ovrChk
FROM (SELECT *,
        nPil * nTas AS resOK,
        nTas * nScr AS tscOK,
        iif(evtPk = 0, nScc, nSce) AS escOK,
        nPil * nTas AS ptsOK,
        nPil * nTas * (nSce + nScc) AS useOK,
        nPil * iif(evtPk = 0, nScc, nSce) AS ovrOK
      FROM (SELECT evt.evtPk,
        (SELECT count(DISTINCT pilPk) FROM tblGPS
           WHERE evt.evtPk = 0 OR tblGPS.evtPk = evt.evtPk) AS nPil,
        (SELECT count(*) FROM tblTask WHERE evt.evtPk = 0 OR tblTask.evtPk = evt.evtPk) AS nTas,
        (SELECT count(*) FROM tblScoring) AS nScr,
        (SELECT count(*) FROM tblScoring LEFT JOIN tblSumming ON tblSumming.sumPk = tblScoring.sumPk
           WHERE tblSumming.sumPk IS NULL OR tblSumming.sumTarget % 2 > 0) AS nSce,
        (SELECT count(*) FROM tblScoring LEFT JOIN tblSumming ON tblSumming.sumPk = tblScoring.sumPk
           WHERE tblSumming.sumPk IS NULL OR tblSumming.sumTarget / 2 > 0) AS nScc,
        (SELECT count(*) FROM tblResult INNER JOIN tblTask ON tblTask.tasPk = tblResult.tasPk
           WHERE evt.evtPk = 0 OR tblTask.evtPk = evt.evtPk) AS nRes,
        (SELECT count(*) FROM tblTaskScoring INNER JOIN tblTask ON tblTask.tasPk = tblTaskScoring.tasPk
           WHERE evt.evtPk = 0 OR tblTask.evtPk = evt.evtPk) AS nTsc,
        (SELECT count(*) FROM tblEventScoring WHERE tblEventScoring.evtPk = evt.evtPk) AS nEsc,
        (SELECT count(*) FROM tblPoints
           INNER JOIN tblResult ON tblResult.resPk = tblPoints.resPk
           INNER JOIN tblTask ON tblTask.tasPk = tblResult.tasPk
           WHERE evt.evtPk = 0 OR tblTask.evtPk = evt.evtPk) AS nPts,
        (SELECT count(*) FROM tblPointsUse
           INNER JOIN tblTaskScoring ON tblTaskScoring.tscPk = tblPointsUse.tscPk
           INNER JOIN tblTask ON tblTask.tasPk = tblTaskScoring.tasPk
           WHERE evt.evtPk = 0 OR tblTask.evtPk = evt.evtPk) AS nUse,
        (SELECT count(*) FROM tblOveralls
           INNER JOIN tblEventScoring ON tblEventScoring.escPk = tblOveralls.escPk
           WHERE tblEventScoring.evtPk = evt.evtPk) AS nOvr
      FROM (SELECT 0 AS evtPk UNION SELECT evtPk FROM tblEvent) AS evt))
ORDER BY evtPk;

-- Updates through the queries that the program writes to. Only the columns
-- that belong to one table can change; the others refuse.
CREATE TRIGGER qryOrigin_update INSTEAD OF UPDATE ON qryOrigin
BEGIN
  SELECT RAISE(ABORT, 'qryOrigin: only oriCommon can be changed')
  WHERE NEW.oriPk IS NOT OLD.oriPk OR NEW.oriBasic IS NOT OLD.oriBasic
     OR NEW.oriLabel IS NOT OLD.oriLabel OR NEW.oriTitle IS NOT OLD.oriTitle;
  UPDATE tblNation SET natCommon = iif(NEW.oriCommon, 1, 0)
  WHERE natPk = (SELECT natPk FROM tblOrigin WHERE oriPk = OLD.oriPk);
END;

CREATE TRIGGER qryVersion_update INSTEAD OF UPDATE ON qryVersion
BEGIN
  SELECT RAISE(ABORT, 'qryVersion: only the columns of tblVersion can be changed')
  WHERE NEW.evtPk IS NOT OLD.evtPk OR NEW.tasPk IS NOT OLD.tasPk
     OR NEW.pilPk IS NOT OLD.pilPk OR NEW.pilCompId IS NOT OLD.pilCompId;
  UPDATE tblVersion SET verPk = NEW.verPk, resPk = NEW.resPk, verType = NEW.verType,
    verFlags = NEW.verFlags, verNumber = NEW.verNumber, verOriginal = NEW.verOriginal
  WHERE verPk = OLD.verPk;
END;

-- Rows of a new competition.
INSERT INTO tblDatabaseInfo (dbiType, dbiVersion, dbiGPSVer, dbiQuirks, dbiGoldDB)
VALUES (1, 600, 42000, 0, NULL);

-- Only the listed settings are filled; every other column of the row is empty.
INSERT INTO tblCompetition (comPk, comEk, comName, comSeason, comUpdate, comHash, comAbsAcc,
  comRelAcc, comCorrel, comDegrad, comWptAcc, comDefNat, comFormula, comTrkSample, comTrkUpload,
  comFtpAlive, comMapDelay, comMapTrail, comMapSample, comOveralls, comWomens)
VALUES (1, NULL, 'New Competition', 0, 1, 0, 10, 1, 10, 500, 2, NULL, 5, NULL, NULL, 0, NULL,
  NULL, NULL, NULL, NULL);

INSERT INTO tblSumming (sumPk, sumName, sumFormula, sumTarget, avaPk, sumUseSTD, sumIncludeLV,
  sumDropFTV, sumTaskVal)
VALUES (1, 'Comp', 1, 1, 0, 1, 1, 0, 1);

INSERT INTO tblScoring (scrPk, sumPk, scrPkSrc, scrName, scrCrib, scrMaxTm, scrPosTm)
VALUES (1, 1, 1, 'Open', 10, 1, 1);

INSERT INTO tblManufacturer (manPk, manEk, manName) VALUES (0, 0, '?');
INSERT INTO tblGlider (gliPk, gliEk, manPk, gliName, gliCert) VALUES (0, 0, 0, '?', 0);

INSERT INTO tblAttribute (attPk, attName) VALUES
(1, 'Class'), (2, 'Champs'), (3, 'Team'), (4, 'Spare'), (5, 'Type'), (6, 'aspType'),
(7, 'assType'), (8, 'comUpdate'), (9, 'evtAltType'), (10, 'evtDefType'), (11, 'gpsType'),
(12, 'natContinent'), (13, 'gapNormDQ'), (14, 'resType'), (15, 'sumTarget'), (16, 'tasTaskType'),
(17, 'trnType'), (18, 'ttpFlags'), (19, 'ttpType'), (20, 'scrSex'), (21, 'scrTeam'),
(22, 'adjType'), (23, 'comFormula'), (24, 'sumFormula'), (25, 'sumTaskVal'), (26, 'incWhile'),
(27, 'incCause'), (28, 'incAccess'), (29, 'incReserve'), (30, 'incLanding'), (31, 'incLocation'),
(32, 'incInjury'), (33, 'incWeather'), (34, 'incReaction'), (35, 'comEllipsoid'), (36, 'cmtType');

INSERT INTO tblAttributeValue (avaPk, attPk, avaValue, avaDefault) VALUES
(1, 1, 'Open', 0), (2, 1, 'Serial', 0), (3, 1, 'Sports', 0), (4, 2, 'Yes', 0), (5, 2, 'No', 0),
(6, 3, NULL, 1), (7, 4, NULL, 0), (8, 5, 'Normal', 0);

-- Labels of the coded columns: one list per attribute 6 to 36, keyed in order.
CREATE TEMP TABLE keyValues (attPk INTEGER, avaNum INTEGER, avaValue TEXT);
INSERT INTO keyValues VALUES
(6, 1, 'Class A'), (6, 2, 'Class B'), (6, 3, 'Class C'), (6, 4, 'Class D'), (6, 5, 'Prohibited'),
(6, 6, 'Danger'), (6, 7, 'Restricted'), (6, 8, 'No Gliders'), (6, 9, 'CTR'), (6, 10, 'Wave Wnd'),
(6, 16, 'Map Polyline'), (6, 17, 'Map Polygon'),
(7, 1, 'Line'), (7, 2, 'Circle'), (7, 3, 'Arc R/A'), (7, 4, 'Arc P-P'), (7, 5, 'Airway'),
(8, 0, 'Leave other tasks alone'), (8, 1, 'Update all tasks in event'), (8, 2, 'Ask me what to do'),
(9, 1, 'GPS altitude only'), (9, 2, 'Baro altitude only'), (9, 3, 'Prefer GPS altitude'),
(9, 4, 'Prefer Baro altitude'), (9, 5, 'True altitude only'), (9, 6, 'True then GPS only'),
(9, 7, 'True then Baro only'), (9, 8, 'True / GPS / Baro'), (9, 9, 'True / Baro / GPS'),
(10, 1, 'Cylinder'), (10, 3, 'FAI Sector'), (10, 4, 'Beer Sector'),
(11, 1, 'Garmin'), (11, 2, 'MLR'), (11, 3, 'TopNav'), (11, 4, 'XC-Train'), (11, 5, 'Compeo'),
(11, 6, 'Flytec'), (11, 7, 'LogIt'), (11, 8, 'Renschler'), (11, 9, 'DigiFly'), (11, 10, 'Leonardo'),
(11, 11, 'FlyMaster'), (11, 12, 'USB Disk'), (11, 13, 'SkyTraxx'), (11, 14, 'Flymaster USB'),
(11, 15, 'Shared USB'),
(12, 1, 'Europe'), (12, 2, 'Asia/Oceania'), (12, 3, 'America'), (12, 4, 'Africa'), (12, 5, 'Other'),
(13, 0, 'None'), (13, 1, 'Available points to day-quality'), (13, 2, 'Winner''s points to day-quality'),
(14, 0, 'NYP'), (14, 1, 'ABS'), (14, 2, 'DNF'), (14, 3, 'MIN'), (14, 4, 'LO'), (14, 5, 'STOP'),
(14, 6, 'STPE'), (14, 7, 'STPG'), (14, 8, 'MISS'), (14, 9, 'GOAL'),
(15, 0, 'None'), (15, 1, 'Event Results Only'), (15, 2, 'Competition Results Only'),
(15, 3, 'Event and Competition Results'),
(16, 1, 'Race to Goal'), (16, 2, 'Elapsed Time'), (16, 3, 'Free Distance'), (16, 4, 'Headed Distance'),
(17, 1, 'Waypoint'), (17, 2, 'Launch'), (17, 3, 'Landing'), (17, 4, 'Airspace'),
(18, 0, 'Not Timed'), (18, 1, 'Take Off'), (18, 2, 'Start of Speed Section'), (18, 3, 'Ground Start'),
(18, 4, 'End of Speed Section'), (18, 8, 'Goal'), (18, 12, 'Timed Goal'),
(19, 1, 'Entry Cylinder'), (19, 2, 'Exit Cylinder'), (19, 3, 'FAI Sector'), (19, 4, 'Beer Sector'),
(19, 5, 'Goal Line'), (19, 6, 'Goal Area'), (19, 7, 'Conical ESS'),
(20, 1, 'Male'), (20, 2, 'Female'),
(21, 1, 'Sex'), (21, 2, 'Origin'),
(22, 1, 'Percentage of Own Score'), (22, 2, 'Percentage of Winner''s Score'), (22, 3, 'Absolute Points'),
(22, 4, 'Average of Other Task Scores'), (22, 5, 'Bonus Points'),
(23, 1, 'GAP 1998'), (23, 2, 'GAP 2000'), (23, 3, 'GAP 2002'), (23, 4, 'OZGAP 05'), (23, 5, 'GAP 2007'),
(23, 6, 'VYD 2007'), (23, 7, 'VYD 2008'), (23, 8, 'VYD 2009'), (23, 9, 'VYD 2010'), (23, 10, 'VYD 2012'),
(23, 11, 'VYD 2013'), (23, 12, 'GAP 2014 PG'), (23, 13, 'GAP 2014 HG'), (23, 14, 'VYD 2015'),
(23, 15, 'VYD 2016'), (23, 16, 'Gap 2016 PG'), (23, 17, 'VYD 2017'), (23, 18, 'Gap 2017 PG'),
(24, 1, 'Standard Sum'), (24, 2, 'VYD Continental'), (24, 3, 'VYD Final Selection'),
(24, 4, 'VYD Final Ranking'),
(25, 1, 'Day Quality'), (25, 2, 'Winner''s Points'), (25, 3, 'Filtered Winner''s Points'),
(26, 1, 'Launching'), (26, 2, 'Thermalling'), (26, 3, 'Soaring'), (26, 4, 'Gliding'), (26, 5, 'Accelerated'),
(26, 6, 'Avoidance'), (26, 7, 'Acrobatics'), (26, 8, 'Approach'), (26, 9, 'Landing'),
(27, 1, 'Launch failure'), (27, 2, 'Frontal'), (27, 3, 'Assymetric'), (27, 4, 'Stall'), (27, 5, 'Spin'),
(27, 6, 'Parachutal'), (27, 7, 'Mid Air'), (27, 8, 'Hit Cables'), (27, 9, 'Hit Obstacle'),
(27, 10, 'Glider Failure'), (27, 11, 'Blown back'), (27, 12, 'No Landings'), (27, 13, 'Stumbled'),
(27, 14, 'Unexpected Sink'),
(28, 1, 'Easy'), (28, 2, 'Distant'), (28, 3, 'Difficult'), (28, 4, 'Harmful'), (28, 5, 'Dangerous'),
(28, 6, 'Inaccessible'),
(29, 1, 'Not applicable'), (29, 2, 'No attempt made'), (29, 3, 'Not enough time'),
(29, 4, 'Unable to pull handle'), (29, 5, 'Failed to open correctly'), (29, 6, 'Opened successfully'),
(29, 7, 'Accidental opening'),
(30, 1, 'Open grass'), (30, 2, 'Marsh/swamp'), (30, 3, 'Rough ground'), (30, 4, 'Bushes'),
(30, 5, 'Trees (climbable)'), (30, 6, 'Trees (unclimbable)'), (30, 7, 'Rocks/boulders'),
(30, 8, 'Rockface/cliff'), (30, 9, 'Ravine'), (30, 10, 'Cables'), (30, 11, 'Buildings'),
(30, 12, 'Fence or wall'), (30, 13, 'Paved surface'), (30, 14, 'Vehicle'), (30, 15, 'Water'),
(31, 1, 'Launch, reflew'), (31, 2, 'Launch, DNF'), (31, 3, 'Plains'), (31, 4, 'Valley bottom'),
(31, 5, 'Ravine bottom'), (31, 6, 'Mountain side'), (31, 7, 'Mountain top'), (31, 8, 'Built-up area'),
(32, 1, 'None'), (32, 2, 'Minor'), (32, 3, 'Hospital'), (32, 4, 'Life Changing'),
(32, 5, 'Life Threatening'), (32, 6, 'Fatal'),
(33, 1, 'No problems'), (33, 2, 'High Wind'), (33, 3, 'Strong Thermals'), (33, 4, 'Overdevelopment'),
(33, 5, 'Turbulence'), (33, 6, 'Wind Shear'), (33, 7, 'Lee Side'), (33, 8, 'Rain'),
(34, 1, 'Normal'), (34, 2, 'Overconfidence'), (34, 3, 'Aggressivity'), (34, 4, 'Cloud Flying'),
(34, 5, 'Disorientation'), (34, 6, 'Indecision'), (34, 7, 'Inattention'), (34, 8, 'Fatigue'),
(34, 9, 'Inexperience'),
(35, 1, 'WGS84 Ellipsoid'), (35, 2, 'FAI Sphere'),
(36, 1, 'Comment'), (36, 2, 'News Item'), (36, 3, 'New Task'), (36, 4, 'Task Change'),
(36, 5, 'Task Stopped'), (36, 6, 'Final Post'), (36, 7, 'Addendum');
INSERT INTO tblAttrKeyValue (avaPk, attPk, avaValue, avaNum)
SELECT rowid, attPk, avaValue, avaNum FROM temp.keyValues ORDER BY rowid;
DROP TABLE temp.keyValues;

-- BEGIN GENERATED NATIONS (scripts/make-nations)
INSERT INTO tblNation (natPk, natEk, natOk, natName, natCode2, natCode3, natCodeIOC, natContinent, natCommon) VALUES
(0, 0, 0, '?', '??', '???', NULL, 5, 0),
(4, 0, 1, 'Afghanistan', 'AF', 'AFG', 'AFG', 2, 0),
(8, 0, 3, 'Albania', 'AL', 'ALB', 'ALB', 1, 0),
(10, 0, 9, 'Antarctica', 'AQ', 'ATA', NULL, 5, 0),
(12, 0, 4, 'Algeria', 'DZ', 'DZA', 'ALG', 4, 0),
(16, 0, 5, 'American Samoa', 'AS', 'ASM', 'ASA', 2, 0),
(20, 0, 6, 'Andorra', 'AD', 'AND', 'AND', 1, 0),
(24, 0, 7, 'Angola', 'AO', 'AGO', 'ANG', 4, 0),
(28, 0, 10, 'Antigua and Barbuda', 'AG', 'ATG', 'ANT', 3, 0),
(31, 0, 16, 'Azerbaijan', 'AZ', 'AZE', 'AZE', 2, 0),
(32, 0, 11, 'Argentina', 'AR', 'ARG', 'ARG', 3, 1),
(36, 0, 14, 'Australia', 'AU', 'AUS', 'AUS', 2, 1),
(40, 0, 15, 'Austria', 'AT', 'AUT', 'AUT', 1, 1),
(44, 0, 17, 'Bahamas', 'BS', 'BHS', 'BAH', 3, 0),
(48, 0, 18, 'Bahrain', 'BH', 'BHR', 'BRN', 2, 0),
(50, 0, 19, 'Bangladesh', 'BD', 'BGD', 'BAN', 2, 0),
(51, 0, 12, 'Armenia', 'AM', 'ARM', 'ARM', 2, 0),
(52, 0, 20, 'Barbados', 'BB', 'BRB', 'BAR', 3, 0),
(56, 0, 22, 'Belgium', 'BE', 'BEL', 'BEL', 1, 1),
(60, 0, 25, 'Bermuda', 'BM', 'BMU', 'BER', 3, 0),
(64, 0, 26, 'Bhutan', 'BT', 'BTN', 'BHU', 2, 0),
(68, 0, 27, 'Bolivia', 'BO', 'BOL', 'BOL', 3, 0),
(70, 0, 29, 'Bosnia and Herzegovina', 'BA', 'BIH', 'BIH', 1, 0),
(72, 0, 30, 'Botswana', 'BW', 'BWA', 'BOT', 4, 0),
(74, 0, 31, 'Bouvet Island', 'BV', 'BVT', NULL, 5, 0),
(76, 0, 32, 'Brazil', 'BR', 'BRA', 'BRA', 3, 1),
(84, 0, 23, 'Belize', 'BZ', 'BLZ', 'BIZ', 3, 0),
(86, 0, 33, 'British Indian Ocean Territory', 'IO', 'IOT', NULL, 4, 0),
(90, 0, 204, 'Solomon Islands', 'SB', 'SLB', 'SOL', 2, 0),
(92, 0, 243, 'Virgin Islands, British', 'VG', 'VGB', 'IVB', 3, 0),
(96, 0, 34, 'Brunei Darussalam', 'BN', 'BRN', 'BRU', 2, 0),
(100, 0, 35, 'Bulgaria', 'BG', 'BGR', 'BUL', 1, 1),
(104, 0, 151, 'Myanmar', 'MM', 'MMR', 'MYA', 2, 0),
(108, 0, 37, 'Burundi', 'BI', 'BDI', 'BDI', 4, 0),
(112, 0, 21, 'Belarus', 'BY', 'BLR', 'BLR', 1, 0),
(116, 0, 39, 'Cambodia', 'KH', 'KHM', 'CAM', 2, 0),
(120, 0, 40, 'Cameroon', 'CM', 'CMR', 'CMR', 4, 0),
(124, 0, 41, 'Canada', 'CA', 'CAN', 'CAN', 3, 1),
(132, 0, 38, 'Cabo Verde', 'CV', 'CPV', 'CPV', 4, 0),
(136, 0, 42, 'Cayman Islands', 'KY', 'CYM', 'CAY', 3, 0),
(140, 0, 43, 'Central African Republic', 'CF', 'CAF', 'CAF', 4, 0),
(144, 0, 211, 'Sri Lanka', 'LK', 'LKA', 'SRI', 2, 0),
(148, 0, 44, 'Chad', 'TD', 'TCD', 'CHA', 4, 0),
(152, 0, 45, 'Chile', 'CL', 'CHL', 'CHI', 3, 1),
(156, 0, 46, 'China', 'CN', 'CHN', 'CHN', 2, 1),
(158, 0, 218, 'Taiwan', 'TW', 'TWN', 'TPE', 2, 1),
(162, 0, 47, 'Christmas Island', 'CX', 'CXR', NULL, 2, 0),
(166, 0, 48, 'Cocos (Keeling) Islands', 'CC', 'CCK', NULL, 2, 0),
(170, 0, 49, 'Colombia', 'CO', 'COL', 'COL', 3, 1),
(174, 0, 50, 'Comoros', 'KM', 'COM', 'COM', 4, 0),
(175, 0, 141, 'Mayotte', 'YT', 'MYT', NULL, 4, 0),
(178, 0, 51, 'Congo', 'CG', 'COG', 'CGO', 4, 0),
(180, 0, 52, 'Congo, The Democratic Republic of the', 'CD', 'COD', 'COD', 4, 0),
(184, 0, 53, 'Cook Islands', 'CK', 'COK', 'COK', 2, 0),
(188, 0, 54, 'Costa Rica', 'CR', 'CRI', 'CRC', 3, 0),
(191, 0, 56, 'Croatia', 'HR', 'HRV', 'CRO', 1, 1),
(192, 0, 57, 'Cuba', 'CU', 'CUB', 'CUB', 3, 0),
(196, 0, 59, 'Cyprus', 'CY', 'CYP', 'CYP', 1, 0),
(203, 0, 60, 'Czechia', 'CZ', 'CZE', 'CZE', 1, 1),
(204, 0, 24, 'Benin', 'BJ', 'BEN', 'BEN', 4, 0),
(208, 0, 61, 'Denmark', 'DK', 'DNK', 'DEN', 1, 1),
(212, 0, 63, 'Dominica', 'DM', 'DMA', 'DMA', 3, 0),
(214, 0, 64, 'Dominican Republic', 'DO', 'DOM', 'DOM', 3, 0),
(218, 0, 65, 'Ecuador', 'EC', 'ECU', 'ECU', 3, 1),
(222, 0, 67, 'El Salvador', 'SV', 'SLV', 'ESA', 3, 0),
(226, 0, 68, 'Equatorial Guinea', 'GQ', 'GNQ', 'GEQ', 4, 0),
(231, 0, 72, 'Ethiopia', 'ET', 'ETH', 'ETH', 4, 0),
(232, 0, 69, 'Eritrea', 'ER', 'ERI', 'ERI', 4, 0),
(233, 0, 70, 'Estonia', 'EE', 'EST', 'EST', 1, 0),
(234, 0, 74, 'Faroe Islands', 'FO', 'FRO', NULL, 1, 0),
(238, 0, 73, 'Falkland Islands (Malvinas)', 'FK', 'FLK', NULL, 3, 0),
(239, 0, 207, 'South Georgia and the South Sandwich Islands', 'GS', 'SGS', NULL, 5, 0),
(242, 0, 75, 'Fiji', 'FJ', 'FJI', 'FIJ', 2, 0),
(246, 0, 76, 'Finland', 'FI', 'FIN', 'FIN', 1, 1),
(248, 0, 2, 'Åland Islands', 'AX', 'ALA', NULL, 1, 0),
(250, 0, 77, 'France', 'FR', 'FRA', 'FRA', 1, 1),
(254, 0, 78, 'French Guiana', 'GF', 'GUF', NULL, 3, 0),
(258, 0, 79, 'French Polynesia', 'PF', 'PYF', NULL, 2, 0),
(260, 0, 80, 'French Southern Territories', 'TF', 'ATF', NULL, 5, 0),
(262, 0, 62, 'Djibouti', 'DJ', 'DJI', 'DJI', 4, 0),
(266, 0, 81, 'Gabon', 'GA', 'GAB', 'GAB', 4, 0),
(268, 0, 83, 'Georgia', 'GE', 'GEO', 'GEO', 2, 0),
(270, 0, 82, 'Gambia', 'GM', 'GMB', 'GAM', 4, 0),
(275, 0, 170, 'Palestine, State of', 'PS', 'PSE', 'PLE', 2, 0),
(276, 0, 84, 'Germany', 'DE', 'DEU', 'GER', 1, 1),
(288, 0, 85, 'Ghana', 'GH', 'GHA', 'GHA', 4, 0),
(292, 0, 86, 'Gibraltar', 'GI', 'GIB', NULL, 1, 0),
(296, 0, 118, 'Kiribati', 'KI', 'KIR', 'KIR', 2, 0),
(300, 0, 87, 'Greece', 'GR', 'GRC', 'GRE', 1, 1),
(304, 0, 88, 'Greenland', 'GL', 'GRL', NULL, 3, 0),
(308, 0, 89, 'Grenada', 'GD', 'GRD', 'GRN', 3, 0),
(312, 0, 90, 'Guadeloupe', 'GP', 'GLP', NULL, 3, 0),
(316, 0, 91, 'Guam', 'GU', 'GUM', 'GUM', 2, 0),
(320, 0, 92, 'Guatemala', 'GT', 'GTM', 'GUA', 3, 0),
(324, 0, 94, 'Guinea', 'GN', 'GIN', 'GUI', 4, 0),
(328, 0, 96, 'Guyana', 'GY', 'GUY', 'GUY', 3, 0),
(332, 0, 97, 'Haiti', 'HT', 'HTI', 'HAI', 3, 0),
(334, 0, 98, 'Heard Island and McDonald Islands', 'HM', 'HMD', NULL, 5, 0),
(336, 0, 99, 'Holy See (Vatican City State)', 'VA', 'VAT', NULL, 1, 0),
(340, 0, 100, 'Honduras', 'HN', 'HND', 'HON', 3, 0),
(344, 0, 101, 'Hong Kong', 'HK', 'HKG', 'HKG', 2, 1),
(348, 0, 102, 'Hungary', 'HU', 'HUN', 'HUN', 1, 1),
(352, 0, 103, 'Iceland', 'IS', 'ISL', 'ISL', 1, 1),
(356, 0, 104, 'India', 'IN', 'IND', 'IND', 2, 1),
(360, 0, 105, 'Indonesia', 'ID', 'IDN', 'INA', 2, 1),
(364, 0, 106, 'Iran', 'IR', 'IRN', 'IRI', 2, 1),
(368, 0, 107, 'Iraq', 'IQ', 'IRQ', 'IRQ', 2, 0),
(372, 0, 108, 'Ireland', 'IE', 'IRL', 'IRL', 1, 1),
(376, 0, 110, 'Israel', 'IL', 'ISR', 'ISR', 2, 1),
(380, 0, 111, 'Italy', 'IT', 'ITA', 'ITA', 1, 1),
(384, 0, 55, 'Côte d''Ivoire', 'CI', 'CIV', 'CIV', 4, 0),
(388, 0, 112, 'Jamaica', 'JM', 'JAM', 'JAM', 3, 0),
(392, 0, 113, 'Japan', 'JP', 'JPN', 'JPN', 2, 1),
(398, 0, 116, 'Kazakhstan', 'KZ', 'KAZ', 'KAZ', 2, 1),
(400, 0, 115, 'Jordan', 'JO', 'JOR', 'JOR', 2, 0),
(404, 0, 117, 'Kenya', 'KE', 'KEN', 'KEN', 4, 1),
(408, 0, 163, 'North Korea', 'KP', 'PRK', 'PRK', 2, 0),
(410, 0, 208, 'South Korea', 'KR', 'KOR', 'KOR', 2, 1),
(414, 0, 119, 'Kuwait', 'KW', 'KWT', 'KUW', 2, 0),
(417, 0, 120, 'Kyrgyzstan', 'KG', 'KGZ', 'KGZ', 2, 0),
(418, 0, 121, 'Laos', 'LA', 'LAO', 'LAO', 2, 0),
(422, 0, 123, 'Lebanon', 'LB', 'LBN', 'LBN', 2, 0),
(426, 0, 124, 'Lesotho', 'LS', 'LSO', 'LES', 4, 0),
(428, 0, 122, 'Latvia', 'LV', 'LVA', 'LAT', 1, 0),
(430, 0, 125, 'Liberia', 'LR', 'LBR', 'LBR', 4, 0),
(434, 0, 126, 'Libya', 'LY', 'LBY', 'LBA', 4, 0),
(438, 0, 127, 'Liechtenstein', 'LI', 'LIE', 'LIE', 1, 0),
(440, 0, 128, 'Lithuania', 'LT', 'LTU', 'LTU', 1, 1),
(442, 0, 129, 'Luxembourg', 'LU', 'LUX', 'LUX', 1, 1),
(446, 0, 130, 'Macao', 'MO', 'MAC', NULL, 2, 0),
(450, 0, 131, 'Madagascar', 'MG', 'MDG', 'MAD', 4, 0),
(454, 0, 132, 'Malawi', 'MW', 'MWI', 'MAW', 4, 0),
(458, 0, 133, 'Malaysia', 'MY', 'MYS', 'MAS', 2, 0),
(462, 0, 134, 'Maldives', 'MV', 'MDV', 'MDV', 2, 0),
(466, 0, 135, 'Mali', 'ML', 'MLI', 'MLI', 4, 0),
(470, 0, 136, 'Malta', 'MT', 'MLT', 'MLT', 1, 0),
(474, 0, 138, 'Martinique', 'MQ', 'MTQ', NULL, 3, 0),
(478, 0, 139, 'Mauritania', 'MR', 'MRT', 'MTN', 4, 0),
(480, 0, 140, 'Mauritius', 'MU', 'MUS', 'MRI', 4, 0),
(484, 0, 142, 'Mexico', 'MX', 'MEX', 'MEX', 3, 1),
(492, 0, 145, 'Monaco', 'MC', 'MCO', 'MON', 1, 0),
(496, 0, 146, 'Mongolia', 'MN', 'MNG', 'MGL', 2, 0),
(498, 0, 144, 'Moldova', 'MD', 'MDA', 'MDA', 1, 0),
(499, 0, 147, 'Montenegro', 'ME', 'MNE', 'MNE', 1, 0),
(500, 0, 148, 'Montserrat', 'MS', 'MSR', NULL, 3, 0),
(504, 0, 149, 'Morocco', 'MA', 'MAR', 'MAR', 4, 1),
(508, 0, 150, 'Mozambique', 'MZ', 'MOZ', 'MOZ', 4, 0),
(512, 0, 167, 'Oman', 'OM', 'OMN', 'OMA', 2, 0),
(516, 0, 152, 'Namibia', 'NA', 'NAM', 'NAM', 4, 0),
(520, 0, 153, 'Nauru', 'NR', 'NRU', 'NRU', 2, 0),
(524, 0, 154, 'Nepal', 'NP', 'NPL', 'NEP', 2, 1),
(528, 0, 155, 'Netherlands', 'NL', 'NLD', 'NED', 1, 1),
(531, 0, 58, 'Curaçao', 'CW', 'CUW', NULL, 3, 0),
(533, 0, 13, 'Aruba', 'AW', 'ABW', 'ARU', 3, 0),
(534, 0, 201, 'Sint Maarten (Dutch part)', 'SX', 'SXM', NULL, 3, 0),
(535, 0, 28, 'Bonaire, Sint Eustatius and Saba', 'BQ', 'BES', NULL, 3, 0),
(540, 0, 156, 'New Caledonia', 'NC', 'NCL', NULL, 2, 0),
(548, 0, 240, 'Vanuatu', 'VU', 'VUT', 'VAN', 2, 0),
(554, 0, 157, 'New Zealand', 'NZ', 'NZL', 'NZL', 2, 1),
(558, 0, 158, 'Nicaragua', 'NI', 'NIC', 'NCA', 3, 0),
(562, 0, 159, 'Niger', 'NE', 'NER', 'NIG', 4, 0),
(566, 0, 160, 'Nigeria', 'NG', 'NGA', 'NGR', 4, 0),
(570, 0, 161, 'Niue', 'NU', 'NIU', NULL, 2, 0),
(574, 0, 162, 'Norfolk Island', 'NF', 'NFK', NULL, 2, 0),
(578, 0, 166, 'Norway', 'NO', 'NOR', 'NOR', 1, 1),
(580, 0, 165, 'Northern Mariana Islands', 'MP', 'MNP', NULL, 2, 0),
(581, 0, 237, 'United States Minor Outlying Islands', 'UM', 'UMI', NULL, 3, 0),
(583, 0, 143, 'Micronesia, Federated States of', 'FM', 'FSM', 'FSM', 2, 0),
(584, 0, 137, 'Marshall Islands', 'MH', 'MHL', 'MHL', 2, 0),
(585, 0, 169, 'Palau', 'PW', 'PLW', 'PLW', 2, 0),
(586, 0, 168, 'Pakistan', 'PK', 'PAK', 'PAK', 2, 0),
(591, 0, 171, 'Panama', 'PA', 'PAN', 'PAN', 3, 0),
(598, 0, 172, 'Papua New Guinea', 'PG', 'PNG', 'PNG', 2, 0),
(600, 0, 173, 'Paraguay', 'PY', 'PRY', 'PAR', 3, 0),
(604, 0, 174, 'Peru', 'PE', 'PER', 'PER', 3, 1),
(608, 0, 175, 'Philippines', 'PH', 'PHL', 'PHI', 2, 0),
(612, 0, 176, 'Pitcairn', 'PN', 'PCN', NULL, 2, 0),
(616, 0, 177, 'Poland', 'PL', 'POL', 'POL', 1, 1),
(620, 0, 178, 'Portugal', 'PT', 'PRT', 'POR', 1, 1),
(624, 0, 95, 'Guinea-Bissau', 'GW', 'GNB', 'GBS', 4, 0),
(626, 0, 222, 'Timor-Leste', 'TL', 'TLS', 'TLS', 2, 0),
(630, 0, 179, 'Puerto Rico', 'PR', 'PRI', 'PUR', 3, 0),
(634, 0, 180, 'Qatar', 'QA', 'QAT', 'QAT', 2, 0),
(638, 0, 181, 'Réunion', 'RE', 'REU', NULL, 4, 0),
(642, 0, 182, 'Romania', 'RO', 'ROU', 'ROU', 1, 1),
(643, 0, 183, 'Russian Federation', 'RU', 'RUS', 'RUS', 1, 1),
(646, 0, 184, 'Rwanda', 'RW', 'RWA', 'RWA', 4, 0),
(652, 0, 185, 'Saint Barthélemy', 'BL', 'BLM', NULL, 3, 0),
(654, 0, 186, 'Saint Helena, Ascension and Tristan da Cunha', 'SH', 'SHN', NULL, 4, 0),
(659, 0, 187, 'Saint Kitts and Nevis', 'KN', 'KNA', 'SKN', 3, 0),
(660, 0, 8, 'Anguilla', 'AI', 'AIA', NULL, 3, 0),
(662, 0, 188, 'Saint Lucia', 'LC', 'LCA', 'LCA', 3, 0),
(663, 0, 189, 'Saint Martin (French part)', 'MF', 'MAF', NULL, 3, 0),
(666, 0, 190, 'Saint Pierre and Miquelon', 'PM', 'SPM', NULL, 3, 0),
(670, 0, 191, 'Saint Vincent and the Grenadines', 'VC', 'VCT', 'VIN', 3, 0),
(674, 0, 193, 'San Marino', 'SM', 'SMR', 'SMR', 1, 0),
(678, 0, 194, 'Sao Tome and Principe', 'ST', 'STP', 'STP', 4, 0),
(682, 0, 195, 'Saudi Arabia', 'SA', 'SAU', 'KSA', 2, 0),
(686, 0, 196, 'Senegal', 'SN', 'SEN', 'SEN', 4, 0),
(688, 0, 197, 'Serbia', 'RS', 'SRB', 'SRB', 1, 1),
(690, 0, 198, 'Seychelles', 'SC', 'SYC', 'SEY', 4, 0),
(694, 0, 199, 'Sierra Leone', 'SL', 'SLE', 'SLE', 4, 0),
(702, 0, 200, 'Singapore', 'SG', 'SGP', 'SGP', 2, 0),
(703, 0, 202, 'Slovakia', 'SK', 'SVK', 'SVK', 1, 1),
(704, 0, 242, 'Vietnam', 'VN', 'VNM', 'VIE', 2, 0),
(705, 0, 203, 'Slovenia', 'SI', 'SVN', 'SLO', 1, 1),
(706, 0, 205, 'Somalia', 'SO', 'SOM', 'SOM', 4, 0),
(710, 0, 206, 'South Africa', 'ZA', 'ZAF', 'RSA', 4, 1),
(716, 0, 249, 'Zimbabwe', 'ZW', 'ZWE', 'ZIM', 4, 0),
(724, 0, 210, 'Spain', 'ES', 'ESP', 'ESP', 1, 1),
(728, 0, 209, 'South Sudan', 'SS', 'SSD', NULL, 4, 0),
(729, 0, 212, 'Sudan', 'SD', 'SDN', 'SUD', 4, 0),
(732, 0, 246, 'Western Sahara', 'EH', 'ESH', NULL, 4, 0),
(740, 0, 213, 'Suriname', 'SR', 'SUR', 'SUR', 3, 0),
(744, 0, 214, 'Svalbard and Jan Mayen', 'SJ', 'SJM', NULL, 1, 0),
(748, 0, 71, 'Eswatini', 'SZ', 'SWZ', 'SWZ', 4, 0),
(752, 0, 215, 'Sweden', 'SE', 'SWE', 'SWE', 1, 1),
(756, 0, 216, 'Switzerland', 'CH', 'CHE', 'SUI', 1, 1),
(760, 0, 217, 'Syria', 'SY', 'SYR', 'SYR', 2, 0),
(762, 0, 219, 'Tajikistan', 'TJ', 'TJK', 'TJK', 2, 0),
(764, 0, 221, 'Thailand', 'TH', 'THA', 'THA', 2, 1),
(768, 0, 223, 'Togo', 'TG', 'TGO', 'TOG', 4, 0),
(772, 0, 224, 'Tokelau', 'TK', 'TKL', NULL, 2, 0),
(776, 0, 225, 'Tonga', 'TO', 'TON', 'TGA', 2, 0),
(780, 0, 226, 'Trinidad and Tobago', 'TT', 'TTO', 'TTO', 3, 0),
(784, 0, 234, 'United Arab Emirates', 'AE', 'ARE', 'UAE', 2, 0),
(788, 0, 227, 'Tunisia', 'TN', 'TUN', 'TUN', 4, 0),
(792, 0, 228, 'Türkiye', 'TR', 'TUR', 'TUR', 2, 1),
(795, 0, 229, 'Turkmenistan', 'TM', 'TKM', 'TKM', 2, 0),
(796, 0, 230, 'Turks and Caicos Islands', 'TC', 'TCA', NULL, 3, 0),
(798, 0, 231, 'Tuvalu', 'TV', 'TUV', 'TUV', 2, 0),
(800, 0, 232, 'Uganda', 'UG', 'UGA', 'UGA', 4, 0),
(804, 0, 233, 'Ukraine', 'UA', 'UKR', 'UKR', 1, 1),
(807, 0, 164, 'North Macedonia', 'MK', 'MKD', 'MKD', 1, 0),
(818, 0, 66, 'Egypt', 'EG', 'EGY', 'EGY', 4, 0),
(826, 0, 235, 'United Kingdom', 'GB', 'GBR', 'GBR', 1, 1),
(831, 0, 93, 'Guernsey', 'GG', 'GGY', NULL, 1, 0),
(832, 0, 114, 'Jersey', 'JE', 'JEY', NULL, 1, 0),
(833, 0, 109, 'Isle of Man', 'IM', 'IMN', NULL, 1, 0),
(834, 0, 220, 'Tanzania', 'TZ', 'TZA', 'TAN', 4, 0),
(840, 0, 236, 'United States', 'US', 'USA', 'USA', 3, 1),
(850, 0, 244, 'Virgin Islands, U.S.', 'VI', 'VIR', 'ISV', 3, 0),
(854, 0, 36, 'Burkina Faso', 'BF', 'BFA', 'BUR', 4, 0),
(858, 0, 238, 'Uruguay', 'UY', 'URY', 'URU', 3, 0),
(860, 0, 239, 'Uzbekistan', 'UZ', 'UZB', 'UZB', 2, 0),
(862, 0, 241, 'Venezuela', 'VE', 'VEN', 'VEN', 3, 1),
(876, 0, 245, 'Wallis and Futuna', 'WF', 'WLF', NULL, 2, 0),
(882, 0, 192, 'Samoa', 'WS', 'WSM', 'SAM', 2, 0),
(887, 0, 247, 'Yemen', 'YE', 'YEM', 'YEM', 2, 0),
(894, 0, 248, 'Zambia', 'ZM', 'ZMB', 'ZAM', 4, 0);
INSERT INTO tblOrigin (oriPk, natPk) SELECT natPk, natPk FROM tblNation;
INSERT INTO oldNation (natPk, natEk, natName, natCode2, natCode3, natCodeIOC, natContinent, natCommon)
SELECT natOk, natPk, natName, natCode2, natCode3, natCodeIOC, natContinent, natCommon FROM tblNation ORDER BY natOk;
INSERT INTO oldOrigin (oriPk, natPk) SELECT natPk, natPk FROM oldNation;
-- END GENERATED NATIONS
