/*
 * Delivers each event through Qt and turns a std::exception that escapes into an error message,
 * reporting the event as not handled.
 */
#include "aerotally/ui/window/GuardedApplication.h"

#include <exception>

#include "platform/Prompt.h"
#include "platform/Text.h"

bool GuardedApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ShowMessage(text::Format("%s\r\n\r\nThe action was not completed.", e.what()), PromptIcon::Error);
    }
    return false;
}
