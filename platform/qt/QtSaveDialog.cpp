/*
 * Asks the user where to save and, as a separate step, writes bytes to a path. chooseFile() runs a
 * modal dialog and only returns the chosen path, without creating the file. writeFile() replaces
 * the target in one go and reports a failure with Qt's error text. The two share no state, so the
 * caller carries the path from one to the other.
 */
#include "platform/qt/QtSaveDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>

namespace jh {

std::optional<std::string> QtSaveDialog::chooseFile(const SaveDialogRequest& request) {
    QStringList patterns;
    // Extensions come without a dot: "png" and "jpg" under the filter name "Images" become "Images
    // (*.png *.jpg)".
    for (const auto& extension : request.extensions) patterns << "*." + QString::fromStdString(extension);
    QPointer<QFileDialog> dialog = new QFileDialog(parent_ ? parent_() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setWindowTitle(QString::fromStdString(request.title));
    dialog->setNameFilter(QString::fromStdString(request.filterName) + " (" + patterns.join(' ') + ")");
    dialog->setDefaultSuffix(QString::fromStdString(request.defaultSuffix));
    if (!request.directory.empty()) {
        dialog->setDirectory(QString::fromStdString(request.directory));
    } else {
        const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
        dialog->setDirectory(pictures.isEmpty() ? QDir::homePath() : pictures);
    }
    // Comes after the directory is set, because a bare file name is resolved against it.
    dialog->selectFile(QString::fromStdString(request.suggestedName));
    const int result = dialog->exec();
    // The nested loop may have closed the parent and taken the dialog with it.
    if (!dialog) return std::nullopt;
    // Read while the dialog still exists; the list is a copy and survives the delete.
    const QStringList files = dialog->selectedFiles();
    delete dialog.data();
    if (result != QDialog::Accepted || files.isEmpty() || files.front().isEmpty()) return std::nullopt;
    return files.front().toStdString();
}

Status QtSaveDialog::writeFile(const std::string& path, const std::vector<std::uint8_t>& data) {
    // QSaveFile writes beside the target and renames on commit: a failure at any
    // step leaves no file, or the old one untouched.
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly)) return Status::failure(file.errorString().toStdString());
    const auto size = static_cast<qint64>(data.size());
    // A short write counts as a failure too. Empty data passes as 0 == 0 and commits an empty
    // file.
    if (file.write(reinterpret_cast<const char*>(data.data()), size) != size) {
        // Copied first, since cancelWriting() sets an error of its own.
        const std::string reason = file.errorString().toStdString();
        file.cancelWriting();
        return Status::failure(reason);
    }
    if (!file.commit()) return Status::failure(file.errorString().toStdString());
    return Status::success();
}

}  // namespace jh
