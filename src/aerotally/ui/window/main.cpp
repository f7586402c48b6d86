#include <QApplication>
#include <QScreen>
#include <QStringList>
#include <clocale>

#include "aerotally/doc/CAerotallyApp.h"
#include "aerotally/doc/CAerotallyDoc.h"
#include "aerotally/doc/DBProgramLog.h"
#include "aerotally/doc/UploadWorker.h"
#include "aerotally/live/CLiveTracker.h"
#include "aerotally/live/CSmsServer.h"
#include "aerotally/live/ProcessFactories.h"
#include "aerotally/records/competition/CDBComp.h"
#include "aerotally/records/points/ScoringRepairs.h"
#include "aerotally/records/results/CDBVersion.h"
#include "aerotally/ui/forms/ChoiceDialog.h"
#include "aerotally/ui/forms/WheelNeedsFocus.h"
#include "aerotally/ui/window/DocumentApplication.h"
#include "aerotally/ui/window/GuardedApplication.h"
#include "aerotally/ui/window/MainFrame.h"
#include "aerotally/ui/window/QtServices.h"
#include "aerotally/ui/window/RegisterForms.h"
#include "file/Log.h"
#include "platform/Heap.h"

int main(int argc, char* argv[])
{
    KeepFreedHeap();
    GuardedApplication application(argc, argv);
    // Qt takes the whole locale from the environment; numbers in files, SQL text and XML are
    // written and read with a decimal point whatever the user's language.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setOrganizationName("Windhollow");
    QApplication::setApplicationName("Aerotally");
    WheelNeedsFocus wheelNeedsFocus;
    application.installEventFilter(&wheelNeedsFocus);

    ProgramLogFaults faultLog;
    const ServiceScope<FaultLog> faultLogScope(faultLog);
    QtPrompt prompt;
    QtProfile profile;
    const ServiceScope<Prompt> promptScope(prompt);
    const ServiceScope<Profile> profileScope(profile);
    QtFileChooser fileChooser;
    QtPasswordPrompt passwordPrompt;
    QtChoicePrompt choicePrompt;
    DBProgramLog dbLog;
    const ServiceScope<FileChooser> fileChooserScope(fileChooser);
    const ServiceScope<PasswordPrompt> passwordScope(passwordPrompt);
    const ServiceScope<ChoicePrompt> choiceScope(choicePrompt);
    const ServiceScope<DBLog> dbLogScope(dbLog);
    ScoringRepairs scoringRepairs;
    const ServiceScope<TableRepairs> repairsScope(scoringRepairs);

    // The background processes that exist; every open starts the SMS server among them and the
    // upload worker with the competition's web-server settings.
    ProcessFactories processes;
    processes.Register(WorkerKind::LiveTracker, MakeLiveTracker);
    processes.Register(WorkerKind::SmsServer, MakeSmsServer);
    const ServiceScope<ProcessFactories> processScope(processes);
    ProcessLauncher processLauncher;
    CompetitionFtpSettings ftpSettings;
    UploadLauncher uploadLauncher(ftpSettings, processLauncher);
    const ServiceScope<WorkerLauncher> launcherScope(uploadLauncher);

    CAerotallyApp app;
    const ServiceScope<CAerotallyApp> appScope(app);
    const ServiceScope<AdminRights> adminScope(app);
    app.InitInstance();
    CAerotallyDoc doc(app, MakeVersionRecords);
    DocumentApplication link(app, doc);
    CMainFrame frame(link);
    RegisterForms(frame);
    // The explorer selected its first node before the forms were known: show it again with its form.
    frame.RebuildTree();
    doc.SetListener(&frame);

    // Without a window manager a maximised window keeps its default size: start screen-sized.
    frame.setGeometry(frame.screen()->availableGeometry());
    frame.showMaximized();

    // A competition file named on the command line opens; failing to open it ends the program.
    std::vector<std::string> arguments;
    for (const QString& argument : QApplication::arguments().mid(1))
        arguments.push_back(argument.toStdString());
    const bool started = app.ProcessCommandLine(arguments);
    const int result = started ? QApplication::exec() : 1;
    doc.SetListener(nullptr);
    return result;
}
