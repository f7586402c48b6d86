#pragma once
// Output jobs that read the competition and write files end on their first database or file
// error, which the scorer sees in an error box.
#include <functional>

// The job's answer, or false after showing the error that ended it.
bool RunShowingErrors(const std::function<bool()>& job);
