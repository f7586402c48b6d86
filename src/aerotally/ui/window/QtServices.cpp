/*
 * Carries out prompts, file choosers, the password question, stored settings and messages to the
 * main window with Qt. The dialog classes turn their texts into owned strings, then give
 * OnInterfaceThread() two callables: one that shows the dialog and one that supplies a result
 * without it. QtProfile guards its one settings object with a mutex. QtMainWindowLink does not
 * wait: it queues its handlers to run in the receiver's thread and returns.
 */
#include "aerotally/ui/window/QtServices.h"

#include <QApplication>
#include <QFile>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include "aerotally/ui/forms/QtText.h"
#include "aerotally/ui/window/FileDialogs.h"

namespace {

// The most lines a message box shows; a longer text goes to its details.
constexpr int kMostMessageLines = 20;
// How often a question that holds only while something stands checks it.
constexpr int kStandingCheckMs = 50;

// Read, Write and Remove all build their key here, so they agree on it: section "a/b" with entry
// "c" becomes "a_b/c". Names that differ only in these characters, such as "a/b" and "a_b", share
// one key.
QString Key(std::string_view section, std::string_view entry)
{
    // Slashes would open subgroups in QSettings.
    QString group = ToQString(section);
    QString name = ToQString(entry);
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
    case PromptButtons::YesNo:
    case PromptButtons::YesNoDefaultNo: return QMessageBox::Yes | QMessageBox::No;
    case PromptButtons::YesNoCancel:
    case PromptButtons::YesNoCancelDefaultNo: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case PromptButtons::OkCancelDefaultCancel: return QMessageBox::Ok | QMessageBox::Cancel;
    }
    return QMessageBox::Ok;
}

// The refusing button where the buttons make it the default; otherwise Qt's choice by role (the
// accepting one).
QMessageBox::StandardButton DefaultButton(PromptButtons buttons)
{
    switch (buttons) {
    case PromptButtons::YesNoDefaultNo:
    case PromptButtons::YesNoCancelDefaultNo: return QMessageBox::No;
    case PromptButtons::OkCancelDefaultCancel: return QMessageBox::Cancel;
    default: return QMessageBox::NoButton;
    }
}

PromptAnswer FromQt(int button)
{
    // Any other value counts as Ok, NoButton included, so Show() must deal with a withdrawn box
    // before calling this.
    switch (button) {
    case QMessageBox::Yes: return PromptAnswer::Yes;
    case QMessageBox::No: return PromptAnswer::No;
    case QMessageBox::Cancel: return PromptAnswer::Cancel;
    default: return PromptAnswer::Ok;
    }
}

// "Name (*.aer)|*.aer|All (*.*)|*.*||" as Qt's ";;"-separated filter list.
QString DialogFilter(std::string_view filter)
{
    // Skipping empty parts drops the closing bars and leaves label and pattern in turn. Only the
    // labels are kept, since Qt reads the pattern from their parentheses: the example gives "Name
    // (*.aer);;All (*.*)". A label without parentheses would lose its pattern, and an empty
    // pattern would shift the pairs after it.
    const QStringList parts = ToQString(filter).split('|', Qt::SkipEmptyParts);
    QStringList filters;
    for (qsizetype i = 0; i < parts.size(); i += 2)
        filters << parts[i];
    return filters.join(";;");
}

}  // namespace

PromptAnswer QtPrompt::Present(std::string_view text, PromptIcon icon, PromptButtons buttons)
{
    const std::string copy(text);
    // Show() returns no value only when a condition ends the question, and none is passed here, so
    // the result can be dereferenced. The callables capture locals by reference and must run
    // before OnInterfaceThread() returns.
    return OnInterfaceThread([&] { return *Show(copy, icon, buttons); },
                             [&] { return Prompt::Fallback().Ask(copy, icon, buttons); });
}

std::optional<PromptAnswer> QtPrompt::PresentWhile(std::string_view text, PromptIcon icon, PromptButtons buttons,
                                                   const std::function<bool()>& stands)
{
    const std::string copy(text);
    // The fallback is not given the condition, so that path ends in an answer and never in a
    // withdrawal.
    return OnInterfaceThread([&] { return Show(copy, icon, buttons, stands); },
                             [&] { return std::optional(Prompt::Fallback().Ask(copy, icon, buttons)); });
}

std::optional<PromptAnswer> QtPrompt::Show(const std::string& text, PromptIcon icon, PromptButtons buttons,
                                           const std::function<bool()>& stands)
{
    QString shown = QString::fromStdString(text);
    shown.replace("\r\n", "\n");
    // A message of many lines (a line per missing file, say) would grow taller than the screen
    // and hide its buttons: its head is shown and the whole text scrolls in the details.
    QString details;
    if (const QStringList lines = shown.split('\n'); lines.size() > kMostMessageLines) {
        details = shown;
        // With 50 lines the box shows the first 19 and "... (31 more lines in the details)", 20
        // lines in all. A text of exactly 20 lines is shown whole.
        shown = lines.mid(0, kMostMessageLines - 1).join('\n') +
                QString("\n... (%1 more lines in the details)").arg(lines.size() - kMostMessageLines + 1);
    }
    QMessageBox box(ToQt(icon), ToQString(kCaption), shown, ToQt(buttons));
    if (const QMessageBox::StandardButton refusing = DefaultButton(buttons); refusing != QMessageBox::NoButton)
        box.setDefaultButton(refusing);
    if (!details.isEmpty())
        box.setDetailedText(details);
    // Changing a window flag hides a visible widget, so this comes before show().
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.show();
    box.raise();
    box.activateWindow();
    bool withdrawn = false;
    QTimer standing;
    // The timer fires inside the event loop that exec() runs. The first check comes 50 ms after
    // the start, so the box appears even if the condition has already failed.
    if (stands) {
        QObject::connect(&standing, &QTimer::timeout, &box, [&] {
            if (!stands()) {
                withdrawn = true;
                box.done(QMessageBox::NoButton);
            }
        });
        standing.start(kStandingCheckMs);
    }
    const int button = box.exec();
    // NoButton would come out of FromQt() as Ok, an answer nobody gave, so the flag is tested
    // first.
    if (withdrawn)
        return std::nullopt;
    return FromQt(button);
}

// No value stands for a cancelled dialog and also for the path that shows none, so a caller cannot
// tell the two apart.
std::optional<std::string> QtFileChooser::ChooseOpen(std::string_view title, std::string_view filter,
                                                     std::string_view folder)
{
    const QString caption = ToQString(title);
    const QString filters = DialogFilter(filter);
    const QString start = ToQString(folder);
    return OnInterfaceThread(
        [&]() -> std::optional<std::string> {
            const std::optional<QString> path =
                AskForFile(nullptr, {QFileDialog::AcceptOpen, caption, start, filters, QString()});
            if (!path)
                return std::nullopt;
            return path->toStdString();
        },
        [] { return std::optional<std::string>(); });
}

std::optional<std::string> QtFileChooser::ChooseSave(std::string_view title, std::string_view filter,
                                                     std::string_view fileName, std::string_view defaultExtension)
{
    const QString caption = ToQString(title);
    const QString filters = DialogFilter(filter);
    const QString name = ToQString(fileName);
    const QString extension = ToQString(defaultExtension);
    return OnInterfaceThread(
        [&]() -> std::optional<std::string> {
            const std::optional<QString> path =
                AskForFile(nullptr, {QFileDialog::AcceptSave, caption, name, filters, extension});
            if (!path)
                return std::nullopt;
            return path->toStdString();
        },
        [] { return std::optional<std::string>(); });
}

std::optional<std::string> QtPasswordPrompt::AskPassword(std::string_view text)
{
    const QString label = ToQString(text).replace("\r\n", "\n");
    return OnInterfaceThread(
        [&]() -> std::optional<std::string> {
            bool accepted = false;
            const QString typed = QInputDialog::getText(nullptr, ToQString(Prompt::kCaption), label,
                                                        QLineEdit::Password, QString(), &accepted);
            // A cancelled dialog and an accepted empty entry both give an empty text; the flag
            // tells them apart, so an empty password is returned as a value.
            if (!accepted)
                return std::nullopt;
            return typed.toStdString();
        },
        [] { return std::optional<std::string>(); });
}

// The INI format keeps the settings in a file on every platform, and Write() needs that file to
// set its permissions.
QtProfile::QtProfile() : m_settings(QSettings::IniFormat, QSettings::UserScope, "Windhollow", "Aerotally") {}

QtProfile::QtProfile(const QString& iniPath) : m_settings(iniPath, QSettings::IniFormat) {}

std::optional<std::string> QtProfile::Read(std::string_view section, std::string_view entry)
{
    std::lock_guard lock(m_mutex);
    const QVariant value = m_settings.value(Key(section, entry));
    // An invalid value means the entry is absent; a stored empty text comes back as an empty
    // string.
    if (!value.isValid())
        return std::nullopt;
    return value.toString().toStdString();
}

void QtProfile::Write(std::string_view section, std::string_view entry, std::string_view value)
{
    std::lock_guard lock(m_mutex);
    m_settings.setValue(Key(section, entry), ToQString(value));
    // The settings hold the key of the stored passwords: readable by this user alone.
    m_settings.sync();
    // setValue() only changes the settings in memory; the sync() before this writes them out, so
    // that there is a file whose permissions can be set.
    QFile::setPermissions(m_settings.fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void QtProfile::Remove(std::string_view section, std::string_view entry)
{
    std::lock_guard lock(m_mutex);
    m_settings.remove(Key(section, entry));
}

QtMainWindowLink::QtMainWindowLink(QObject* receiver, Handler onStatusText, Handler onWorkerFinished,
                                   FlagHandler onFreeingMemory)
    : m_receiver(receiver), m_onStatusText(std::move(onStatusText)), m_onWorkerFinished(std::move(onWorkerFinished)),
      m_onFreeingMemory(std::move(onFreeingMemory))
{
}

void QtMainWindowLink::PostStatusText(std::string_view text)
{
    Post(m_onStatusText, text);
}

void QtMainWindowLink::PostWorkerFinished(std::string_view worker)
{
    Post(m_onWorkerFinished, worker);
}

void QtMainWindowLink::PostFreeingMemory(bool freeing)
{
    // The handler is copied into the call, so a call still queued does not depend on this link.
    QMetaObject::invokeMethod(
        m_receiver, [handler = m_onFreeingMemory, freeing] { handler(freeing); }, Qt::QueuedConnection);
}

// The view may point to text that is gone when the call is delivered, so the text is copied along
// with the handler. Calls queued from one thread arrive in the order they were posted.
void QtMainWindowLink::Post(const Handler& handler, std::string_view value)
{
    // The receiver is the context: Qt drops the call when it is destroyed before delivery.
    QMetaObject::invokeMethod(
        m_receiver, [handler, text = std::string(value)] { handler(text); }, Qt::QueuedConnection);
}
