#pragma once
// The platform services over Qt: message boxes, settings and the main window's message link.
#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QSettings>
#include <QThread>
#include <functional>
#include <mutex>
#include <optional>

#include "aerotally/doc/AdminLock.h"
#include "file/FileChooser.h"
#include "platform/MainWindowLink.h"
#include "platform/Profile.h"
#include "platform/Prompt.h"

// Runs a dialog on the interface thread, a worker waiting for its answer. Without a running
// interface thread nobody could answer: the fallback decides.
template <typename Show, typename Fallback> auto OnInterfaceThread(Show show, Fallback fallback) -> decltype(show())
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || QCoreApplication::closingDown())
        return fallback();
    if (QThread::currentThread() == app->thread())
        return show();
    // The fallback only where the interface thread did not answer: it may show the message too.
    std::optional<decltype(show())> answer;
    QMetaObject::invokeMethod(
        app, [&] { answer = show(); }, Qt::BlockingQueuedConnection);
    return answer ? std::move(*answer) : fallback();
}

// Message boxes with no owner, captioned "Aerotally", on top. A worker's question is shown by
// the interface thread while the worker waits for the answer.
class QtPrompt : public Prompt {
protected:
    PromptAnswer Present(std::string_view text, PromptIcon icon, PromptButtons buttons) override;
    std::optional<PromptAnswer> PresentWhile(std::string_view text, PromptIcon icon, PromptButtons buttons,
                                             const std::function<bool()>& stands) override;

private:
    // Without stands, the box is up until answered.
    static std::optional<PromptAnswer> Show(const std::string& text, PromptIcon icon, PromptButtons buttons,
                                            const std::function<bool()>& stands = {});
};

// The system's file dialogs behind the streams' open and save choices.
class QtFileChooser : public FileChooser {
public:
    std::optional<std::string> ChooseOpen(std::string_view title, std::string_view filter,
                                          std::string_view folder = {}) override;
    std::optional<std::string> ChooseSave(std::string_view title, std::string_view filter, std::string_view fileName,
                                          std::string_view defaultExtension) override;
};

// Asks for the admin password with a masked entry.
class QtPasswordPrompt : public PasswordPrompt {
public:
    std::optional<std::string> AskPassword(std::string_view text) override;
};

// Settings kept by QSettings (organisation "Windhollow", application "Aerotally"), one group per
// section.
class QtProfile : public Profile {
public:
    QtProfile();
    // Settings in the given file instead (tests).
    explicit QtProfile(const QString& iniPath);

    std::optional<std::string> Read(std::string_view section, std::string_view entry) override;
    void Write(std::string_view section, std::string_view entry, std::string_view value) override;
    void Remove(std::string_view section, std::string_view entry) override;

private:
    std::mutex m_mutex;
    QSettings m_settings;
};

// Delivers worker messages to the interface thread as queued calls carrying their values.
// Calls queued for a receiver that has gone are dropped.
class QtMainWindowLink : public MainWindowLink {
public:
    using Handler = std::function<void(const std::string&)>;

    using FlagHandler = std::function<void(bool)>;

    QtMainWindowLink(QObject* receiver, Handler onStatusText, Handler onWorkerFinished, FlagHandler onFreeingMemory);

    void PostStatusText(std::string_view text) override;
    void PostWorkerFinished(std::string_view worker) override;
    void PostFreeingMemory(bool freeing) override;

private:
    void Post(const Handler& handler, std::string_view value);

    QObject* m_receiver;
    Handler m_onStatusText;
    Handler m_onWorkerFinished;
    FlagHandler m_onFreeingMemory;
};
