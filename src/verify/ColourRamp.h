#pragma once
// A colour that runs from red through yellow, green and cyan to blue and back as the value
// grows, one full cycle every two periods. The chart and track drawing use a period of
// 10000; result pages colour their pilots with it.
#include "platform/Canvas.h"

Colour ColourRamp(long long value, int period);
