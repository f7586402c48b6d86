#pragma once
// The one QApplication of the ui tests (offscreen platform under ctest); it lives while the
// tests run and ends before the program does.
#include <QApplication>
#include <functional>

QApplication& TestApp();

// Runs the event loop until the condition holds or the time is up; the condition's last value.
bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 5000);
