#pragma once
// How a scoring method groups pilots into teams (scrTeam); 7 and above mean no teams. Formulas
// read it to decide whether teams earn rank points; records and queries build team keys from it.
#include <string>

enum class TeamKind { None = 0, Sex = 1, Origin = 2, Attribute1 = 3, Attribute2 = 4, Attribute3 = 5, Attribute4 = 6 };

TeamKind ToTeamKind(int scrTeam);
// The pilot attribute (1 to 4) that makes the teams, 0 for other kinds.
int TeamAttribute(TeamKind kind);
// The SQL of a result's team key over qryResult's columns: 0 for women and 1 for men (as the
// points and overall queries key them), the origin, or the attribute value. Empty without teams.
std::string TeamKeySql(TeamKind kind);
