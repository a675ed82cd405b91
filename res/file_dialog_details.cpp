/*
 * Puts a proxy over a file dialog's model that rewrites the displayed size and date in the
 * program's default locale and passes the rest through.
 */
#include "res/file_dialog_details.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>

namespace parcelock {
namespace {

// The file model's columns (fixed by Qt).
constexpr int kSizeColumn = 1;
constexpr int kDateColumn = 3;

class DefaultLocaleFileDetails final : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override
    {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        // Other roles, such as icons, and a source that is not a QFileSystemModel get the base
        // class's answer.
        if (role != Qt::DisplayRole || files == nullptr || !index.isValid()) {
            return QIdentityProxyModel::data(index, role);
        }
        // The file model knows only its own indexes, so the proxy's index is mapped before asking
        // it for a size or date.
        const QModelIndex source = mapToSource(index);
        // Folders keep the model's empty size.
        if (index.column() == kSizeColumn && !files->isDir(source)) {
            return QLocale().formattedDataSize(files->size(source));
        }
        if (index.column() == kDateColumn) {
            return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
        }
        return QIdentityProxyModel::data(index, role);
    }
};

} // namespace

void ShowFileDetailsInDefaultLocale(QFileDialog& dialog)
{
    // The dialog is the proxy's parent and deletes it.
    dialog.setProxyModel(new DefaultLocaleFileDetails(&dialog));
}

} // namespace parcelock
