// SPDX-License-Identifier: GPL-3.0-or-later
#include "TOpenDialog.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QTreeView>

namespace {

// Qt's file dialog, which puts its name field's completion list away before
// it closes. Return in the list closes the dialog first and the list after
// it; a screen reader then finds no active window, and the keyboard is dead.
class FileDialog : public QFileDialog {
public:
    explicit FileDialog(QWidget *parent)
        : QFileDialog(parent)
    {
        // On Wayland the list is a popup surface of its own, and the key typed
        // as it opens is lost (Qt 6.8): a path typed there would lose a letter.
        if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
            const auto fields = findChildren<QLineEdit *>();
            for (QLineEdit *field : fields)
                field->setCompleter(nullptr);
        }
        if (auto *files = findChild<QFileSystemModel *>())
            connect(files, &QFileSystemModel::directoryLoaded, this, &FileDialog::fitColumns,
                    Qt::QueuedConnection);
    }

    // Qt's own dialog opens with its size, type and date columns narrower
    // than what they show ("403…MiB", "4 Jan 2…5:23:27"): each folder's
    // entries, once read, widen the columns and the dialog to hold them.
    void fitColumns()
    {
        auto *view = findChild<QTreeView *>(QStringLiteral("treeView"));
        if (!view || !view->model())
            return;
        QHeaderView *header = view->header();
        int added = 0;
        for (int column = 1; column < header->count(); ++column) {
            const int wanted =
                static_cast<QAbstractItemView *>(view)->sizeHintForColumn(column) + 8;
            if (!header->isSectionHidden(column) && header->sectionSize(column) < wanted) {
                added += wanted - header->sectionSize(column);
                header->resizeSection(column, wanted);
            }
        }
        if (added > 0 && screen())
            resize(qMin(width() + added, screen()->availableGeometry().width()), height());
    }

    void done(int result) override
    {
        const auto fields = findChildren<QLineEdit *>();
        for (const QLineEdit *field : fields) {
            if (const QCompleter *completer = field->completer();
                completer && completer->popup()->isVisible())
                completer->popup()->hide();
        }
        QFileDialog::done(result);
    }
};

} // namespace

TOpenDialog::TOpenDialog(QObject *parent)
    : QObject(parent)
{
}

void TOpenDialog::setUp(QFileDialog *dialog) const
{
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // A name that does not exist yet is accepted as it is.
    dialog->setFileMode(QFileDialog::AnyFile);
    // GNOME's own dialog has no title unless it is given one.
    dialog->setWindowTitle(tr("Open"));
}

QStringList TOpenDialog::nameFilters() const
{
    const QStringList parts = m_filter.split(QLatin1Char('|'));
    QStringList entries;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString patterns =
            QString(parts.at(i + 1)).replace(QLatin1Char(';'), QLatin1Char(' '));
        entries << QStringLiteral("%1 (%2)").arg(parts.at(i), patterns);
    }
    return entries;
}

void TOpenDialog::restore(QFileDialog *dialog) const
{
    // The view first: restoring it also moves to the folder that any dialog
    // of the program was in last, not necessarily this one's.
    if (!m_state.isEmpty())
        dialog->restoreState(m_state);
    const QStringList entries = nameFilters();
    dialog->setNameFilters(entries);
    if (entries.contains(m_nameFilter))
        dialog->selectNameFilter(m_nameFilter);
    else if (!entries.isEmpty())
        dialog->selectNameFilter(entries.value(qMax(0, m_filterIndex - 1), entries.constFirst()));
    if (!m_fileName.isEmpty()) {
        // The file's folder, whichever one the dialog was left in, then the
        // file in it.
        dialog->setDirectory(QFileInfo(m_fileName).absolutePath());
        dialog->selectFile(m_fileName);
    } else if (!m_folder.isEmpty()) {
        dialog->setDirectory(m_folder);
    }
}

bool TOpenDialog::Execute()
{
    // Over the form that owns the component, so it is modal to that window.
    const QPointer<QWidget> owner = qobject_cast<QWidget *>(parent());
    const QPointer<QWidget> focus = QApplication::focusWidget();
    const QPointer<QFileDialog> dialog = new FileDialog(owner);
    setUp(dialog);
    dialog->setDefaultSuffix(m_defaultExt);
    restore(dialog);
    const bool accepted = dialog->exec() == QDialog::Accepted;
    // The owner may have gone with the dialog while it ran.
    if (!dialog)
        return false;
    m_state = dialog->saveState();
    m_nameFilter = dialog->selectedNameFilter();
    m_folder = dialog->directory().absolutePath();
    const QStringList chosen = dialog->selectedFiles();
    delete dialog;
    // The window system hands the keyboard back to the owner only if a window
    // manager does it; without one, or after a completion list had it, no
    // window would have it.
    if (owner && owner->isVisible())
        owner->window()->activateWindow();
    if (focus)
        focus->setFocus(Qt::ActiveWindowFocusReason);
    if (!accepted || chosen.isEmpty())
        return false;
    m_fileName = chosen.constFirst();
    return true;
}
