// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Platform.h"

#include <QCoreApplication>
#include <QString>

// The sentences that say what became of a target, worded from the facts the
// platform reports: error numbers and kinds of file.
class TargetText {
    Q_DECLARE_TR_FUNCTIONS(TargetText)

public:
    // The output holds the input's bytes under another device: a view of it.
    static QString sameContents(const QString &target, const QString &input);
    static QString notAFile(const QString &target, Platform::FileKind kind);
    // Why an existing file may not be written, from access()'s error number.
    static QString notWritable(const QString &target, int error);
    static QString cannotCreateIn(const QString &folder, int error);
    static QString nameNotHeld(const QString &target, int error);
    static QString copyInMemory(const QString &target, const QString &copyFolder);
    static QString folderMoved(const QString &folder);
    static QString notTheFileCreated();
    static QString notWritten(const QString &target, bool existed, int error);
    static QString notNamed(const QString &target, bool existed, int error);
    static QString replacedDuringRun(const QString &target);
    static QString beingWritten(const QString &target);
    static QString nameNotSynced(const QString &target, int error);
    static QString resultNotKept(const QString &target, const QString &folder, int error);
    static QString rewriteInterrupted(const QString &target, int error, const QString &kept);

private:
    static QString untouched(const QString &target, bool existed);
};
