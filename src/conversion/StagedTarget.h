#pragma once

#include <QFile>
#include <QString>

// The file SoX writes into instead of the chosen target: a new hidden file
// beside it that takes the target's name only when told to, and is removed
// otherwise.
class StagedTarget {
public:
    explicit StagedTarget(QString target);
    ~StagedTarget();
    StagedTarget(const StagedTarget &) = delete;
    StagedTarget &operator=(const StagedTarget &) = delete;

    // Creates the staging file; false, with errorString(), when it cannot.
    bool create();
    QString stagingPath() const { return m_staging; }
    QString targetPath() const { return m_target; }
    // Whether the target existed when the staging file was created.
    bool targetExisted() const { return m_targetExisted; }

    // Opens the staging file for reading as SoX left it.
    bool openStaged(QFile &file);

    // Gives the staging file the target's name; false, with errorString(),
    // when it cannot.
    bool replaceTarget();
    void discard();

    QString errorString() const { return m_error; }

private:
    QString m_target;
    QString m_staging;
    QString m_error;
    bool m_targetExisted = false;
};
