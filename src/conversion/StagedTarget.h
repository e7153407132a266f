#pragma once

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

    // Gives the staging file the target's name; false, with errorString(),
    // when it cannot.
    bool replaceTarget();
    void discard();

    QString errorString() const { return m_error; }

private:
    QString m_target;
    QString m_staging;
    QString m_error;
};
