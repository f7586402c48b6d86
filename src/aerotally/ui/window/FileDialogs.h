#pragma once
// The program's file dialogs: Qt's own, which name a file's type by its name alone.
//
// A file's type is what the dialog's listing shows beside it. Qt's provider reads the first bytes
// of a file whose extension it does not know (a competition file and its -wal and -shm files)
// and closes it again; a close of any descriptor of a file drops every POSIX lock this process
// holds on it, SQLite's on the open competition among them, and another program then takes the
// file for unused and deletes the log the program still writes to. A desktop's own dialog runs
// its code inside this process too, out of the program's reach, so it is not used.
#include <QFileDialog>
#include <QFileIconProvider>
#include <QMimeDatabase>
#include <QString>
#include <optional>

// Icons and type names from file names, never from contents.
class NameOnlyIconProvider : public QFileIconProvider {
public:
    using QFileIconProvider::icon;
    QIcon icon(const QFileInfo& info) const override;
    QString type(const QFileInfo& info) const override;

private:
    QMimeType TypeByName(const QFileInfo& info) const;

    QMimeDatabase m_types;
};

// What a file dialog asks for: a file to read (which must exist) or a name to write.
struct FileDialogRequest {
    QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
    QString caption;
    // The folder or file the dialog starts at; empty for the last folder used.
    QString start;
    // Qt's ";;"-separated filter list.
    QString filters;
    // Added to a name typed without an extension when saving; empty for none.
    QString defaultSuffix;
};

// Shows the dialog modal to parent (none: to the application); the chosen path, or none when
// cancelled.
std::optional<QString> AskForFile(QWidget* parent, const FileDialogRequest& request);
