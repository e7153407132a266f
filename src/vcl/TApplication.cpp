// SPDX-License-Identifier: GPL-3.0-or-later
#include "TApplication.h"

#include "Accessible.h"
#include "Handler.h"
#include "TForm.h"
#include "WavoriaConfig.h"
#include "platform/TerminationSignals.h"

#include <QAccessible>
#include <QDir>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QProxyStyle>
#include <QSet>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QTranslator>

namespace {

// The classic Windows look, with the caption of a radio button or check box
// as close to its indicator as the Windows controls draw it.
class ClassicStyle : public QProxyStyle {
public:
    ClassicStyle()
        : QProxyStyle(QStyleFactory::create(QStringLiteral("Windows")))
    {
    }

    int pixelMetric(PixelMetric metric, const QStyleOption *option,
                    const QWidget *widget) const override
    {
        if (metric == PM_RadioButtonLabelSpacing || metric == PM_CheckBoxLabelSpacing)
            return 2;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override
    {
        // The classic radio button's rim is drawn in the palette's 3D shades,
        // which a dark desktop palette puts a few steps from the window colour,
        // so an unchecked button would vanish; there the rim takes the text
        // colour, half see-through, instead.
        const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option);
        const QColor text = option->palette.color(QPalette::WindowText);
        if (element != PE_IndicatorRadioButton || !button
            || option->palette.color(QPalette::Window).lightness() >= text.lightness()) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        QStyleOptionButton rim = *button;
        QColor shade = text;
        shade.setAlphaF(0.5);
        for (const auto role :
             {QPalette::Dark, QPalette::Shadow, QPalette::Light, QPalette::Midlight})
            rim.palette.setColor(role, shade);
        QProxyStyle::drawPrimitive(element, &rim, painter, widget);
    }
};

} // namespace

TApplication::TApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
    QAccessible::installFactory(Accessible::factory);
}

TApplication::~TApplication()
{
    qDeleteAll(m_forms);
}

void TApplication::Initialize()
{
    // The program's identity, the same for the program, its tests and the
    // benchmark. The desktop file name lets Wayland compositors and docks
    // match the window to the installed entry.
    setApplicationVersion(QStringLiteral(WAVORIA_VERSION));
    setDesktopFileName(QStringLiteral("org.wavoria.wavoria"));
    SetTitle(QStringLiteral("Wavoria"));
    // Forms are laid out for Windows fonts; these are metric-compatible, so
    // every caption keeps the room the layout gives it.
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
    QFont::insertSubstitution(QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"));
    // The classic style's controls have the proportions the layout assumes.
    setStyle(new ClassicStyle);
    m_signals = new TerminationSignals(this);
    connect(m_signals, &TerminationSignals::received, this, &TApplication::Terminate);

    // Qt's own texts (file dialogs, buttons) where the system has them, and
    // the program's from the catalogues it carries, <name>_<language>.qm
    // under :/i18n, in the language the system's locale asks for.
    loadTranslation(QStringLiteral("qtbase"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    const QString carried = QStringLiteral(":/i18n");
    QSet<QString> catalogues;
    const QStringList files = QDir(carried).entryList({QStringLiteral("*_*.qm")}, QDir::Files);
    for (const QString &file : files)
        catalogues.insert(file.section(QLatin1Char('_'), 0, 0));
    for (const QString &catalogue : std::as_const(catalogues))
        loadTranslation(catalogue, carried);
}

void TApplication::loadTranslation(const QString &catalogue, const QString &directory)
{
    auto *translator = new QTranslator(this);
    if (translator->load(QLocale::system(), catalogue, QStringLiteral("_"), directory))
        installTranslator(translator);
    else
        delete translator;
}

QString TApplication::Title() const
{
    return applicationDisplayName();
}

void TApplication::SetTitle(const QString &title)
{
    setApplicationDisplayName(title);
}

void TApplication::adoptForm(TForm *form)
{
    m_forms.append(form);
    // A failing creation event is reported, and the form lives on.
    CallHandler([form] { form->DoCreate(); });
}

void TApplication::Terminate()
{
    // The forms close first, taking a running SoX with them; then the other
    // windows. The program ends even if a window asked to stay, as a console
    // does while its run stops: a logout must not wait for it.
    const QWidgetList windows = topLevelWidgets();
    for (QWidget *window : windows) {
        if (qobject_cast<TForm *>(window))
            window->close();
    }
    closeAllWindows();
    exit(0);
}

int TApplication::Run()
{
    if (TForm *form = MainForm())
        form->show();
    return exec();
}

void TApplication::MessageBox(const QString &text, const QString &caption)
{
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, activeWindow());
    box.exec();
}

void TApplication::ShowException(const std::exception &error)
{
    QString message = QString::fromStdString(error.what());
    if (!message.endsWith(QLatin1Char('.')))
        message += QLatin1Char('.');
    QMessageBox box(QMessageBox::Critical, Title(), message, QMessageBox::Ok, activeWindow());
    box.exec();
}

TApplication *Application()
{
    return qobject_cast<TApplication *>(QCoreApplication::instance());
}
