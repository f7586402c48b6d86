#pragma once
// The gate's pass of the results a test publishes; a refusal ends the test with its text.
#include <stdexcept>

#include "aerotally/records/tasks/ResultsGate.h"

inline PassedTask PassTask(Database& database, int taskKey)
{
    auto answer = ResultsGate::Task(database, taskKey);
    if (!answer.passed)
        throw std::runtime_error(answer.Refusal());
    return *answer.passed;
}

inline PassedEvent PassEvent(Database& database, int eventKey)
{
    auto answer = ResultsGate::Event(database, eventKey);
    if (!answer.passed)
        throw std::runtime_error(answer.Refusal());
    return *answer.passed;
}
