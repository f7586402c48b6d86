#include <QApplication>
#include <QScreen>
#include <QStringList>

#include "aerotally/ui/MainFrame.h"
#include "aerotally/ui/QtServices.h"
#include "aerotally/ui/StandaloneApplication.h"

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setOrganizationName("Windhollow");
    QApplication::setApplicationName("Aerotally");

    QtPrompt prompt;
    QtProfile profile;
    const ServiceScope<Prompt> promptScope(prompt);
    const ServiceScope<Profile> profileScope(profile);

    StandaloneApplication app;
    CMainFrame frame(app);
    // Without a window manager a maximised window keeps its default size: start screen-sized.
    frame.setGeometry(frame.screen()->availableGeometry());
    frame.showMaximized();

    // A database file named on the command line opens that competition; failing to open it
    // ends the program.
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() > 1 && !frame.OpenNamedDatabase(arguments.at(1).toStdString()))
        return 1;
    return QApplication::exec();
}
