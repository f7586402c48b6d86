/*
 * Tests the application object: its version texts, processor limit, list of recent files, link to
 * the open document, and command line. Prompts and settings are replaced for the length of a
 * scope, so nothing is shown on screen and the stored values can be read back.
 */
#include <filesystem>

#include "DocFixture.h"

TEST(CAerotallyApp, VersionAndAboutText)
{
    ScriptedPrompt prompt;
    ServiceScope<Prompt> scope(prompt);
    CAerotallyApp app;
    EXPECT_EQ(app.GetVersion(), "4.3");
    EXPECT_EQ(app.GetExpectedDbVersion(), 42000);
    app.OnAppAbout();
    ASSERT_EQ(prompt.Messages().size(), 1u);
    EXPECT_EQ(prompt.Messages()[0].text, "Aerotally Version 4.3 VYD Version #5\r\nDatabase Version 42000");
    EXPECT_EQ(prompt.Messages()[0].icon, PromptIcon::Information);
}

TEST(CAerotallyApp, ProcessorCountIsAtLeastOne)
{
    CAerotallyApp app;
    const std::pair<long, int> cases[] = {{0, 1}, {1, 1}, {-3, 1}, {8, 8}};
    for (const auto& [reported, count] : cases) {
        app.SetProcessorCount(reported);
        EXPECT_EQ(app.GetProcessorCount(), count) << reported;
    }
    // The limit is the 8 left by the last row of the loop: 4 stays and 12 is cut to 8.
    EXPECT_EQ(app.LimitToProcessors(4), 4);
    EXPECT_EQ(app.LimitToProcessors(12), 8);
    app.InitInstance();
    // The real count depends on the machine, so just the lower bound is checked.
    EXPECT_GE(app.GetProcessorCount(), 1);
}

TEST(CAerotallyApp, RecentFilesKeepFourNewestFirstInTheSettings)
{
    MemoryProfile profile;
    ServiceScope<Profile> scope(profile);
    {
        CAerotallyApp app;
        for (const char* path : {"/c/1.aer", "/c/2.aer", "/c/3.aer", "/c/4.aer", "/c/5.aer", "/c/3.aer"})
            app.RecentFiles().Add(path);
        // After five additions the list is 5, 4, 3, 2, and 1 has fallen out. Adding 3 again moves
        // it to the front without a second entry.
        EXPECT_EQ(app.RecentFiles().Files(),
                  (std::vector<std::string>{"/c/3.aer", "/c/5.aer", "/c/4.aer", "/c/2.aer"}));
        app.RecentFiles().Remove("/c/4.aer");
    }
    EXPECT_EQ(profile.GetString("Recent File List", "File1"), "/c/3.aer");
    CAerotallyApp next;
    next.InitInstance();
    EXPECT_EQ(next.RecentFiles().Files(), (std::vector<std::string>{"/c/3.aer", "/c/5.aer", "/c/2.aer"}));
    // Three files are left after the removal, so the fourth key must be gone, or a stale name
    // would remain in the settings.
    EXPECT_FALSE(profile.Read("Recent File List", "File4"));
}

TEST(CAerotallyApp, DocumentRegistersItselfWhileItLives)
{
    CAerotallyApp app;
    {
        CAerotallyDoc doc(app);
        EXPECT_EQ(app.GetDocument(), &doc);
    }
    EXPECT_EQ(app.GetDocument(), nullptr);
    EXPECT_EQ(app.GetDatabase(), nullptr);
}

TEST_F(DocTest, CommandLineOpensTheNamedCompetition)
{
    // An empty command line succeeds and opens nothing.
    EXPECT_TRUE(app.ProcessCommandLine({}));
    EXPECT_FALSE(doc.IsOpen());

    const std::string path = MakeCompetition("cmd.aer");
    EXPECT_TRUE(app.ProcessCommandLine({path}));
    EXPECT_EQ(doc.GetPathName(), path);
    EXPECT_EQ(app.GetDatabase(), doc.GetDatabase());
    EXPECT_NE(app.GetDatabase(), nullptr);

    // A relative name is taken from the working folder and kept whole.
    ASSERT_TRUE(app.ProcessCommandLine({std::filesystem::relative(path).string()}));
    EXPECT_TRUE(std::filesystem::path(doc.GetPathName()).is_absolute());
    EXPECT_TRUE(std::filesystem::equivalent(doc.GetPathName(), path));

    EXPECT_FALSE(app.ProcessCommandLine({PathOf("missing.aer")}));
    // A missing file and a second name are both refused.
    EXPECT_FALSE(app.ProcessCommandLine({path, path}));
}
