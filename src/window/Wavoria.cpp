// SPDX-License-Identifier: GPL-3.0-or-later
#include "Wavoria.h"

#include "WavoriaConfig.h"
#include "vcl/TApplication.h"
#include "vcl/TFont.h"

#include <QCoreApplication>
#include <QEvent>
#include <QIcon>
#include <QIconEngine>
#include <QImageReader>
#include <QLocale>
#include <QPixmap>
#include <QTimer>
#include <QTranslator>
#include <QWindow>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <langinfo.h>

namespace {

// Qt needs a UTF-8 codeset. Under the C locale, which a session without LANG
// has, Qt 6.8 switches the character type to C.UTF-8 itself and warns of it
// on every start; here it is switched before Qt looks. Any other locale Qt
// is left to mend, and to say so.
void useUtf8Codeset()
{
    if (!qEnvironmentVariableIsEmpty("LC_ALL"))
        return;
    const char *current = std::setlocale(LC_CTYPE, "");
    const bool plain = !current || !std::strcmp(current, "C") || !std::strcmp(current, "POSIX");
    const char *codeset = nl_langinfo(CODESET);
    const bool utf8 = !std::strcmp(codeset, "UTF-8") || !std::strcmp(codeset, "utf8");
    if (plain && !utf8 && std::setlocale(LC_CTYPE, "C.UTF-8"))
        qputenv("LC_CTYPE", "C.UTF-8");
    std::setlocale(LC_CTYPE, "C");
}

// The icon the program carries, drawn beforehand at a dock's size, which Qt
// scales down for a title bar, and read as PNG by name: the SVG, a reader
// guessing the format or the icon theme would load Qt's image plugins and
// icon engines. A desktop that restyles the program's icon finds it by the
// desktop file's name. It is read when first drawn: a window system that
// names the program by its desktop file never draws it.
class WindowIconEngine : public QIconEngine {
public:
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        resolved().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return resolved().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return resolved().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override
    {
        return resolved().pixmap(size, scale, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return resolved().availableSizes(mode, state);
    }
    bool isNull() override { return false; }
    QString key() const override { return QStringLiteral("WindowIconEngine"); }
    QIconEngine *clone() const override { return new WindowIconEngine(*this); }

private:
    const QIcon &resolved()
    {
        if (m_icon.isNull()) {
            QImageReader reader(QStringLiteral(":/icons/org.wavoria.wavoria.png"),
                                QByteArrayLiteral("png"));
            reader.setAutoDetectImageFormat(false);
            m_icon = QIcon(QPixmap::fromImage(reader.read()));
        }
        return m_icon;
    }

    QIcon m_icon;
};

// Sets the icon once the first window has been drawn: a window system that
// draws icons, such as X11's, would otherwise have the first frame wait for it.
class IconAfterFirstFrame : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Expose && watched->isWindowType()
            && static_cast<QWindow *>(watched)->isExposed()) {
            qApp->removeEventFilter(this);
            // Queued, so that the expose is painted first.
            QTimer::singleShot(0, this, [this] {
                QGuiApplication::setWindowIcon(QIcon(new WindowIconEngine));
                deleteLater();
            });
        }
        return false;
    }
};

} // namespace

bool Wavoria::PrepareStart()
{
    // Qt would abort, advising a reinstallation.
    if (!TApplication::DisplayFound()) {
        static const char *const sentence =
            QT_TRANSLATE_NOOP("Wavoria", "Wavoria needs a graphical desktop: no display was found");
        QTranslator translator;
        QString said = QString::fromUtf8(sentence);
        if (translator.load(QLocale::system(), QStringLiteral("wavoria"), QStringLiteral("_"),
                            QStringLiteral(":/i18n"))) {
            const QString translated = translator.translate("Wavoria", sentence);
            if (!translated.isEmpty())
                said = translated;
        }
        std::fprintf(stderr, "%s\n", said.toLocal8Bit().constData());
        return false;
    }
    useUtf8Codeset();
    return true;
}

void Wavoria::Identify(TApplication &application)
{
    // The desktop file name lets Wayland compositors and docks match the
    // window to the installed entry.
    QCoreApplication::setApplicationVersion(QStringLiteral(WAVORIA_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.wavoria.wavoria"));
    qApp->installEventFilter(new IconAfterFirstFrame(&application));
    // The form is laid out for Windows fonts; these are metric-compatible, so
    // every caption keeps the room the layout gives it.
    TFont::SetStandIn(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
    TFont::SetStandIn(QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"));
    // The catalogues the program carries, which the build puts there.
    application.LoadTranslations(QStringLiteral(":/i18n"));
}
