#pragma once
// The program's application object. An error that escapes a window action (a database locked
// by another program, a file that cannot be written) is shown to the user and ends that action
// only; the scopes it left have rolled back their transactions.
#include <QApplication>

class GuardedApplication : public QApplication {
public:
    GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

    bool notify(QObject* receiver, QEvent* event) override;
};
