/*
 * Passes on the job's own answer and turns a database or file exception into an error box and
 * false; other exceptions go through to the caller.
 */
#include "aerotally/publish/ErrorBox.h"

#include "aerotally/db/Database.h"
#include "file/FileException.h"
#include "platform/Prompt.h"

bool RunShowingErrors(const std::function<bool()>& job)
{
    try {
        return job();
    } catch (const DBException& e) {
        ShowMessage(e.what(), PromptIcon::Error);
    } catch (const FileException& e) {
        ShowMessage(e.Message(), PromptIcon::Error);
    }
    return false;
}
