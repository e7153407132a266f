// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ConversionResult.h"

#include <QCoreApplication>
#include <QString>

// Every way a conversion ends, in words: what happened, why, and what became
// of the chosen file. Each fact is worded here and only here, once.
class Ending {
    Q_DECLARE_TR_FUNCTIONS(Ending)

public:
    static QString sentence(const ConversionResult &result);

    // A length as a success names it, in the language's numbers: "3.0 s",
    // "under 0.1 s" for a few samples, and from a minute on "20:00 min".
    static QString length(quint64 frames, int rate);

private:
    // Why the run ended, without what became of the target.
    static QString cause(const ConversionResult &result);
    static QString fate(const ConversionResult &result);
    // What to do about it, where there is something: "Choose a WAV file."
    static QString advice(const ConversionResult &result);
    static QString inputRefused(const ConversionResult &result);
    static QString targetFault(const QString &target, const TargetFault &fault);
    static QString soxFailure(const ConversionResult &result);
    // SoX's own words for a failure, as a sentence of their own.
    static QString soxSaid(const ConversionResult &result);
    static QString badOutput(const ConversionResult &result);
    // A success SoX warned of, in whole sentences.
    static QString warnings(const ConversionResult &result);
    static QString clipping(const ConversionResult &result);
    static QString fileKind(Platform::FileKind kind);
    // The earlier rewrites, cut short, that the run found and did not finish.
    static QString leftovers(const ConversionResult &result);
};
