// The program's file dialogs list a folder without opening its files: one that opened and closed
// the open competition file would drop SQLite's locks on it, and another program would then take
// the file for unused and delete the log the program still writes to.
#include "aerotally/ui/window/QtServices.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QTimer>
#include <functional>

#include "support/CompetitionFile.h"
#include "support/SqliteTool.h"
#include "ui/UiTestApp.h"

namespace {

using ChooseFile = std::function<void(QtFileChooser&, const std::filesystem::path& folder)>;

// Shows a dialog of the chooser and closes it once its listing has named the type of the file,
// the moment the listing has looked at it; whether it did.
bool ListedAndClosed(const ChooseFile& choose, const std::filesystem::path& file)
{
    bool listed = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        const auto* model = dialog != nullptr ? dialog->findChild<QFileSystemModel*>() : nullptr;
        if (model == nullptr)
            return;
        const QModelIndex entry = model->index(QString::fromStdString(file.string()));
        if (entry.isValid() && !model->type(entry).isEmpty()) {
            listed = true;
            dialog->reject();
        }
    });
    poll.start(20);
    // Closed all the same should the listing never show the file.
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, [] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget()))
            dialog->reject();
    });
    giveUp.start(10000);
    QtFileChooser chooser;
    choose(chooser, file.parent_path());
    return listed;
}

struct ChooserCase {
    const char* name;
    ChooseFile choose;
};

const ChooserCase kChooserDialogs[] = {
    {"open",
     [](QtFileChooser& chooser, const std::filesystem::path& folder) {
         chooser.ChooseOpen("Import", "Competition Database Files (*.aer)|*.aer||", folder.string());
     }},
    {"save",
     [](QtFileChooser& chooser, const std::filesystem::path& folder) {
         chooser.ChooseSave("Export", "Competition Database Files (*.aer)|*.aer||", (folder / "new.aer").string(),
                            "aer");
     }},
};

}  // namespace

TEST(FileDialogs, ListingTheOpenCompetitionLeavesItsLocksAndLogInPlace)
{
    TestApp();
    for (const ChooserCase& dialog : kChooserDialogs) {
        SCOPED_TRACE(dialog.name);
        CompetitionFile comp;
        comp.Exec("create table written(n); insert into written values (1)");
        const std::filesystem::path log = comp.Path().string() + "-wal";
        ASSERT_TRUE(std::filesystem::exists(log));

        ASSERT_TRUE(ListedAndClosed(dialog.choose, comp.Path()));
        // Another program reads the file and closes it: while the program's locks hold, it
        // leaves the log, which the program goes on writing to.
        EXPECT_EQ(RunSqliteTool(comp.Path(), "select count(*) from written"), "1\n");
        EXPECT_TRUE(std::filesystem::exists(log));
        comp.Exec("insert into written values (2)");
        EXPECT_EQ(RunSqliteTool(comp.Path(), "select count(*) from written"), "2\n");
    }
}
