#pragma once
// A row's progress bar as a driver test sees it: the range set and the last position shown.
#include <utility>

#include "gps/GPS.h"

class RecordedProgress : public ProgressBar {
public:
    void SetRange(int low, int high) override { range = {low, high}; }
    void SetPos(int position) override { last = position; }
    std::pair<int, int> range{-1, -1};
    int last = -1;
};
