// SPDX-License-Identifier: GPL-3.0-or-later
#include "TOpenDialog.h"

#include <QFileInfo>

TOpenDialog::TOpenDialog(QObject *parent)
    : QObject(parent)
{
}

TOpenDialog::~TOpenDialog()
{
    delete m_dialog;
}

void TOpenDialog::setUp(QFileDialog *dialog) const
{
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // A name that does not exist yet is accepted as it is.
    dialog->setFileMode(QFileDialog::AnyFile);
    // GNOME's own dialog has no title unless it is given one.
    dialog->setWindowTitle(tr("Open"));
}

QFileDialog *TOpenDialog::fileDialog()
{
    if (m_dialog)
        return m_dialog;
    // Over the form that owns the component, so it is modal to that window.
    m_dialog = new QFileDialog(qobject_cast<QWidget *>(parent()));
    setUp(m_dialog);
    m_dialog->setDefaultSuffix(m_defaultExt);
    const QStringList parts = m_filter.split(QLatin1Char('|'));
    QStringList entries;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString patterns =
            QString(parts.at(i + 1)).replace(QLatin1Char(';'), QLatin1Char(' '));
        entries << QStringLiteral("%1 (%2)").arg(parts.at(i), patterns);
    }
    m_dialog->setNameFilters(entries);
    if (!entries.isEmpty())
        m_dialog->selectNameFilter(entries.value(qMax(0, m_filterIndex - 1), entries.constFirst()));
    return m_dialog;
}

bool TOpenDialog::Execute()
{
    QFileDialog *dialog = fileDialog();
    if (!m_fileName.isEmpty()) {
        // The file's folder first, whichever one the dialog was left in, then
        // the file in it.
        dialog->setDirectory(QFileInfo(m_fileName).absolutePath());
        dialog->selectFile(m_fileName);
    }
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return false;
    m_fileName = dialog->selectedFiles().constFirst();
    return true;
}
