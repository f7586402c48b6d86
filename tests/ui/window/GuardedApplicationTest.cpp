// An error escaping a window action is shown and ends that action, not the program.
#include "aerotally/ui/window/GuardedApplication.h"

#include <gtest/gtest.h>

#include <QEvent>

#include "aerotally/db/Database.h"
#include "platform/Prompt.h"
#include "ui/UiTestApp.h"

namespace {

// A window object whose handling of an event fails the first time, as a database write does
// while another program holds the file locked.
class FailingOnce : public QObject {
public:
    int handled = 0;

    bool event(QEvent* event) override
    {
        if (event->type() != QEvent::User)
            return QObject::event(event);
        if (++handled == 1)
            throw DBException("database is locked");
        return true;
    }
};

}  // namespace

TEST(GuardedApplicationTest, AnErrorInAnActionIsShownAndTheWindowGoesOn)
{
    TestApp();
    ScriptedPrompt prompt;
    const ServiceScope<Prompt> promptScope(prompt);
    FailingOnce receiver;

    QEvent first(QEvent::User);
    EXPECT_FALSE(QCoreApplication::sendEvent(&receiver, &first));
    ASSERT_EQ(prompt.Messages().size(), 1u);
    EXPECT_EQ(prompt.Messages()[0].text, "database is locked\r\n\r\nThe action was not completed.");
    EXPECT_EQ(prompt.Messages()[0].icon, PromptIcon::Error);

    QEvent second(QEvent::User);
    EXPECT_TRUE(QCoreApplication::sendEvent(&receiver, &second));
    EXPECT_EQ(receiver.handled, 2);
    EXPECT_EQ(prompt.Messages().size(), 1u);
}
