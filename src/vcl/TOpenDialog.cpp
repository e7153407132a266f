// SPDX-License-Identifier: GPL-3.0-or-later
#include "TOpenDialog.h"

TOpenDialog::TOpenDialog(QWidget *parent)
    : QFileDialog(parent)
{
    setAcceptMode(QFileDialog::AcceptOpen);
    // A name that does not exist yet is accepted as it is.
    setFileMode(QFileDialog::AnyFile);
}

void TOpenDialog::setFilter(const QString &filter)
{
    m_filter = filter;
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList entries;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString patterns =
            QString(parts.at(i + 1)).replace(QLatin1Char(';'), QLatin1Char(' '));
        entries << QStringLiteral("%1 (%2)").arg(parts.at(i), patterns);
    }
    setNameFilters(entries);
    selectFilterEntry();
}

void TOpenDialog::setFilterIndex(int index)
{
    m_filterIndex = index;
    selectFilterEntry();
}

void TOpenDialog::selectFilterEntry()
{
    const QStringList entries = nameFilters();
    if (!entries.isEmpty())
        selectNameFilter(entries.value(qMax(0, m_filterIndex - 1), entries.constFirst()));
}

bool TOpenDialog::Execute()
{
    if (!m_fileName.isEmpty())
        selectFile(m_fileName);
    if (exec() != QDialog::Accepted || selectedFiles().isEmpty())
        return false;
    m_fileName = selectedFiles().constFirst();
    return true;
}
