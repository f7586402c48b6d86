#pragma once
// The open task of OpenTaskFixture with its competition folder: pilot 1 flies as number 17,
// pilots 2 and 3 as 102 and 103. Real flights moved onto the task (or onto another day) are
// written into the task's folders under the names a test gives them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "aerotally/store/CompetitionFolder.h"
#include "aerotally/store/TrackStore.h"
#include "scoring/OpenTaskFixture.h"
#include "support/MovedFlight.h"

class TaskFolderFixture : public OpenTaskFixture {
protected:
    TaskFolderFixture()
    {
        folder.SetFromDatabasePath(file.Path().string());
        Exec("update tblPilot set pilCompId=17 where pilPk=1");
    }

    // The corpus flight moved onto the task (laterDays after its day), written as the named
    // file of the task's subfolder with the pilot's header.
    void PutTrack(const std::filesystem::path& corpus, int pilot, std::string_view subfolder, const std::string& name,
                  int laterDays = 0, const char* flightFile = "0162.igc")
    {
        const std::unique_ptr<Flight> flight = MovedFlight(corpus / flightFile, laterDays);
        ASSERT_NE(flight, nullptr);
        const std::string stem = Folder(subfolder) + "/track";
        ASSERT_TRUE(tracks.AppendTrackIgc(stem, Owner(pilot), *flight, true));
        std::filesystem::rename(stem + ".igc", Folder(subfolder) + "/" + name);
    }
    std::string Folder(std::string_view subfolder)
    {
        return folder.GetTrackPath(kEvent, kTask, std::nullopt, true, subfolder);
    }
    long long Result(const char* column, int pilot)
    {
        return file.Number(text::Format("select %s from tblResult where tasPk=1 and pilPk=%d", column, pilot));
    }
    std::vector<std::string> Texts() { return services.prompt.Texts(); }

    TestServices services;
    CompetitionFolder folder;
    TrackStore tracks{folder, "test"};
};
