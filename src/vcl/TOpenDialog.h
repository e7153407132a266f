// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFileDialog>

// The file dialog for choosing a file to read. Filter takes the form
// description's syntax ("description|pattern|description|pattern..."), and the
// dialog keeps the file name it returned, opening on it the next time.
class TOpenDialog : public QFileDialog {
    Q_OBJECT
    Q_PROPERTY(QString Filter READ Filter WRITE setFilter)
    Q_PROPERTY(int FilterIndex READ FilterIndex WRITE setFilterIndex)
    Q_PROPERTY(QString DefaultExt READ DefaultExt WRITE setDefaultExt)
    Q_PROPERTY(QString FileName READ FileName WRITE setFileName)

public:
    explicit TOpenDialog(QWidget *parent = nullptr);

    QString Filter() const { return m_filter; }
    void setFilter(const QString &filter);
    // 1-based, as in the form description; 0 also means the first entry.
    int FilterIndex() const { return m_filterIndex; }
    void setFilterIndex(int index);
    QString DefaultExt() const { return defaultSuffix(); }
    void setDefaultExt(const QString &extension) { setDefaultSuffix(extension); }
    QString FileName() const { return m_fileName; }
    void setFileName(const QString &fileName) { m_fileName = fileName; }

    // Runs the dialog modally; true and a full path in FileName when confirmed.
    bool Execute();

private:
    void selectFilterEntry();

    QString m_filter;
    int m_filterIndex = 1;
    QString m_fileName;
};
