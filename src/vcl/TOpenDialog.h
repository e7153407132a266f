// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QFileDialog>
#include <QObject>
#include <QString>

// The component for choosing a file to read. Filter takes the form
// description's syntax ("description|pattern|description|pattern..."), and the
// component keeps the file name it returned, opening on it the next time.
// The file dialog itself lives only while Execute() runs: a hidden dialog
// would go on watching its folder, and its completion list and its claim on
// the keyboard would outlive it. What a person expects to find again is kept
// here instead: the file, the folder the dialog was left in, its view and the
// chosen filter.
class TOpenDialog : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Filter READ Filter WRITE setFilter)
    Q_PROPERTY(int FilterIndex READ FilterIndex WRITE setFilterIndex)
    Q_PROPERTY(QString DefaultExt READ DefaultExt WRITE setDefaultExt)
    Q_PROPERTY(QString FileName READ FileName WRITE setFileName)

public:
    explicit TOpenDialog(QObject *parent = nullptr);

    QString Filter() const { return m_filter; }
    void setFilter(const QString &filter) { m_filter = filter; }
    // 1-based, as in the form description; 0 also means the first entry.
    int FilterIndex() const { return m_filterIndex; }
    void setFilterIndex(int index) { m_filterIndex = index; }
    QString DefaultExt() const { return m_defaultExt; }
    void setDefaultExt(const QString &extension) { m_defaultExt = extension; }
    QString FileName() const { return m_fileName; }
    void setFileName(const QString &fileName) { m_fileName = fileName; }

    // Runs the dialog modally; true and a full path in FileName when confirmed.
    bool Execute();

protected:
    // What the kind of dialog decides when it is made: its mode and title.
    virtual void setUp(QFileDialog *dialog) const;

private:
    // The Filter's entries in the file dialog's syntax, "description (patterns)".
    QStringList nameFilters() const;
    // Gives the dialog what the last one left: view, filter, folder and file.
    void restore(QFileDialog *dialog) const;

    QString m_filter;
    int m_filterIndex = 1;
    QString m_defaultExt;
    QString m_fileName;
    QString m_folder;
    QString m_nameFilter;
    QByteArray m_state;
};
