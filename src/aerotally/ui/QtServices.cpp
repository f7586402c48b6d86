/*
 * Provides prompts, stored settings and main window messages through Qt, each with its own way of
 * dealing with calls from worker threads. A question is shown on the interface thread while the
 * asking worker waits for the answer. Settings go through one QSettings object behind a mutex, and
 * messages are queued to the receiver without waiting.
 */
#include "aerotally/ui/QtServices.h"

#include <QApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QThread>

namespace {

QString Key(std::string_view section, std::string_view entry)
{
    // Slashes would open subgroups in QSettings.
    QString group = QString::fromUtf8(section.data(), static_cast<qsizetype>(section.size()));
    QString name = QString::fromUtf8(entry.data(), static_cast<qsizetype>(entry.size()));
    // Section "A/B" with entry "C\D" becomes "A_B/C_D", leaving just the one slash that separates
    // group from name; "A/B" and "A_B" therefore share a group.
    group.replace('/', '_').replace('\\', '_');
    name.replace('/', '_').replace('\\', '_');
    return group + '/' + name;
}

QMessageBox::Icon ToQt(PromptIcon icon)
{
    switch (icon) {
    case PromptIcon::Information: return QMessageBox::Information;
    case PromptIcon::Warning: return QMessageBox::Warning;
    case PromptIcon::Error: return QMessageBox::Critical;
    case PromptIcon::Question: return QMessageBox::Question;
    }
    return QMessageBox::Warning;
}

QMessageBox::StandardButtons ToQt(PromptButtons buttons)
{
    switch (buttons) {
    case PromptButtons::Ok: return QMessageBox::Ok;
    case PromptButtons::OkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
    case PromptButtons::YesNo: return QMessageBox::Yes | QMessageBox::No;
    case PromptButtons::YesNoCancel: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    }
    return QMessageBox::Ok;
}

PromptAnswer FromQt(int button)
{
    switch (button) {
    case QMessageBox::Yes: return PromptAnswer::Yes;
    case QMessageBox::No: return PromptAnswer::No;
    case QMessageBox::Cancel: return PromptAnswer::Cancel;
    // Covers Ok and any button not listed above.
    default: return PromptAnswer::Ok;
    }
}

}  // namespace

PromptAnswer QtPrompt::Ask(std::string_view text, PromptIcon icon, PromptButtons buttons)
{
    const std::string copy(text);
    QCoreApplication* app = QCoreApplication::instance();
    // Without a running interface thread a worker's question could never be answered.
    if (app == nullptr || QCoreApplication::closingDown())
        return Prompt::Fallback().Ask(text, icon, buttons);
    // A blocking queued call to the current thread would deadlock, so the interface thread shows
    // the box directly.
    if (QThread::currentThread() == app->thread())
        return Show(copy, icon, buttons);
    PromptAnswer answer = PromptAnswer::Cancel;
    // The worker sleeps until the lambda has run, which is why it may capture locals by reference.
    // A caller must not hold a lock that the interface thread needs meanwhile.
    QMetaObject::invokeMethod(
        app, [&] { answer = Show(copy, icon, buttons); }, Qt::BlockingQueuedConnection);
    return answer;
}

PromptAnswer QtPrompt::Show(const std::string& text, PromptIcon icon, PromptButtons buttons)
{
    QString shown = QString::fromStdString(text);
    shown.replace("\r\n", "\n");
    QMessageBox box(ToQt(icon), QString::fromUtf8(kCaption.data(), kCaption.size()), shown, ToQt(buttons));
    // Set before show(), because changing window flags hides a widget that is already visible.
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.show();
    box.raise();
    box.activateWindow();
    // exec() runs its own event loop, so queued calls such as posted status texts are still
    // delivered while the box is open.
    return FromQt(box.exec());
}

QtProfile::QtProfile() : m_settings(QSettings::IniFormat, QSettings::UserScope, "Windhollow", "Aerotally") {}

QtProfile::QtProfile(const QString& iniPath) : m_settings(iniPath, QSettings::IniFormat) {}

std::optional<std::string> QtProfile::Read(std::string_view section, std::string_view entry)
{
    // Read, Write and Remove share this mutex, as a single QSettings object must not be used by
    // several threads at once.
    std::lock_guard lock(m_mutex);
    const QVariant value = m_settings.value(Key(section, entry));
    // A missing entry gives nullopt, which lets callers tell it from one stored as an empty text.
    if (!value.isValid())
        return std::nullopt;
    return value.toString().toStdString();
}

void QtProfile::Write(std::string_view section, std::string_view entry, std::string_view value)
{
    std::lock_guard lock(m_mutex);
    m_settings.setValue(Key(section, entry), QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())));
}

void QtProfile::Remove(std::string_view section, std::string_view entry)
{
    std::lock_guard lock(m_mutex);
    m_settings.remove(Key(section, entry));
}

QtMainWindowLink::QtMainWindowLink(QObject* receiver, Handler onStatusText, Handler onWorkerFinished)
    : m_receiver(receiver), m_onStatusText(std::move(onStatusText)), m_onWorkerFinished(std::move(onWorkerFinished))
{
}

void QtMainWindowLink::PostStatusText(std::string_view text) { Post(m_onStatusText, text); }

void QtMainWindowLink::PostWorkerFinished(std::string_view worker) { Post(m_onWorkerFinished, worker); }

// The lambda owns copies of the handler and the text, since the caller's buffer may be gone by the
// time the receiver's event loop runs it.
void QtMainWindowLink::Post(const Handler& handler, std::string_view value)
{
    // The receiver is the context: Qt drops the call when it is destroyed before delivery.
    QMetaObject::invokeMethod(
        m_receiver, [handler, text = std::string(value)] { handler(text); }, Qt::QueuedConnection);
}
