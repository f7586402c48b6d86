/*
 * Shows Qt's own file dialog and gives it a provider that takes icons and type names from file
 * names. AskForFile sets the dialog up from the request and returns one path or none.
 */
#include "aerotally/ui/window/FileDialogs.h"

QMimeType NameOnlyIconProvider::TypeByName(const QFileInfo& info) const
{
    // MatchExtension keeps the lookup to the name; Qt's default mode may open the file and read
    // from it.
    return m_types.mimeTypeForFile(info, QMimeDatabase::MatchExtension);
}

QIcon NameOnlyIconProvider::icon(const QFileInfo& info) const
{
    // Folders and drives are never read for their icons.
    if (!info.isFile())
        return QFileIconProvider::icon(info);
    const QMimeType type = TypeByName(info);
    return QIcon::fromTheme(type.iconName(),
                            QIcon::fromTheme(type.genericIconName(), QFileIconProvider::icon(IconType::File)));
}

QString NameOnlyIconProvider::type(const QFileInfo& info) const
{
    if (!info.isFile())
        return QFileIconProvider::type(info);
    const QMimeType type = TypeByName(info);
    return type.comment().isEmpty() ? type.name() : type.comment();
}

std::optional<QString> AskForFile(QWidget* parent, const FileDialogRequest& request)
{
    // Declared first: the dialog's model uses it until the dialog is gone.
    NameOnlyIconProvider icons;
    QFileDialog dialog(parent, request.caption, request.start, request.filters);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setIconProvider(&icons);
    dialog.setAcceptMode(request.mode);
    // A save must accept a name that does not exist yet, so only opening asks for an existing
    // file.
    if (request.mode == QFileDialog::AcceptOpen)
        dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(request.defaultSuffix);
    // Testing for an empty selection as well keeps front() from being called on an empty list.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().front();
}
