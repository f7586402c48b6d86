#pragma once
// The one QApplication of the ui tests (offscreen platform under ctest); it lives while the
// tests run and ends before the program does.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <functional>

QApplication& TestApp();

// Runs the event loop until the condition holds or the time is up; the condition's last value.
bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 5000);

// The named child of a form, which the test expects to be there.
template <typename Widget> Widget& ChildOf(const QWidget& form, const char* name)
{
    auto* widget = form.findChild<Widget*>(name);
    EXPECT_NE(widget, nullptr) << name;
    return *widget;
}
