#include "StagedTarget.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>

StagedTarget::StagedTarget(QString target)
    : m_target(std::move(target))
{
}

StagedTarget::~StagedTarget()
{
    discard();
}

bool StagedTarget::create()
{
    // A fresh name beside the target, created here so that no existing file
    // is ever written to.
    const QDir directory = QFileInfo(m_target).absoluteDir();
    m_targetExisted = QFileInfo::exists(m_target);
    const QFileDevice::Permissions everyone = QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                              | QFileDevice::ReadGroup | QFileDevice::WriteGroup
                                              | QFileDevice::ReadOther | QFileDevice::WriteOther;
    QFile staging;
    int attempts = 0;
    do {
        staging.setFileName(directory.filePath(
            QStringLiteral(".wavoria-%1.part")
                .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'))));
        // The umask trims the permissions, as for any new file of the user's.
        if (staging.open(QIODevice::WriteOnly | QIODevice::NewOnly, everyone))
            break;
    } while (QFileInfo::exists(staging.fileName()) && ++attempts < 100);
    if (!staging.isOpen()) {
        m_error = QCoreApplication::translate("StagedTarget", "Cannot create a file in %1: %2")
                      .arg(QDir::toNativeSeparators(directory.path()), staging.errorString());
        return false;
    }
    m_staging = staging.fileName();
    return true;
}

bool StagedTarget::openStaged(QFile &file)
{
    file.setFileName(m_staging);
    if (file.open(QIODevice::ReadOnly))
        return true;
    m_error = file.errorString();
    return false;
}

bool StagedTarget::replaceTarget()
{
    if (std::rename(QFile::encodeName(m_staging).constData(),
                    QFile::encodeName(m_target).constData())
        != 0) {
        m_error = QCoreApplication::translate("StagedTarget",
                                              "The converted file could not be named %1: %2")
                      .arg(m_target, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    m_staging.clear();
    return true;
}

void StagedTarget::discard()
{
    if (!m_staging.isEmpty()) {
        QFile::remove(m_staging);
        m_staging.clear();
    }
}
