#pragma once
// A race course in metres east and north of 45 N 6 E: take-off, a 5 km exit start, a
// turnpoint, the end of the speed section and goal, with their turnpoint flags, stored zone
// types (the start an exit cylinder, the others entry ones) and radii.
struct CourseTurnpoint {
    const char* name;
    double east, north;
    int flags, type, radius;
};
inline constexpr CourseTurnpoint kRaceCourse[] = {{"LAU", 0, 0, 1, 1, 400},
                                                  {"SSS", 0, 0, 2, 2, 5000},
                                                  {"TP1", 20000, 0, 0, 1, 1000},
                                                  {"ESS", 20000, 20000, 4, 1, 2000},
                                                  {"GOA", 20000, 21000, 8, 1, 400}};
