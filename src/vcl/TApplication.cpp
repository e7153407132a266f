// SPDX-License-Identifier: GPL-3.0-or-later
#include "TApplication.h"

#include "Accessible.h"
#include "Handler.h"
#include "TForm.h"
#include "platform/Displays.h"
#include "platform/TerminationSignals.h"

#include <QAccessible>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPainter>
#include <QPixmapCache>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QTranslator>
#include <QWidget>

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
        if (element != PE_IndicatorRadioButton || !button) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        QStyleOptionButton rim = *button;
        const QColor text = option->palette.color(QPalette::WindowText);
        if (option->palette.color(QPalette::Window).lightness() < text.lightness()) {
            QColor shade = text;
            shade.setAlphaF(0.5);
            for (const auto role :
                 {QPalette::Dark, QPalette::Shadow, QPalette::Light, QPalette::Midlight})
                rim.palette.setColor(role, shade);
        }
        drawRadioIndicator(rim, painter, widget);
    }

private:
    // The indicator is a few antialiased circles, drawn again on every repaint
    // of the window. On the plain window colour it is drawn once a size, state
    // and set of colours, the colour under it included, and copied after.
    void drawRadioIndicator(const QStyleOptionButton &option, QPainter *painter,
                            const QWidget *widget) const
    {
        const QPalette &palette = option.palette;
        const QWidget *under = widget ? widget->parentWidget() : nullptr;
        const QBrush &window = palette.brush(QPalette::Window);
        const QTransform &transform = painter->worldTransform();
        if (!under || widget->autoFillBackground() || window.style() != Qt::SolidPattern
            || !window.isOpaque()
            || under->palette().brush(palette.currentColorGroup(), under->backgroundRole())
                   != window
            || transform.type() > QTransform::TxTranslate || transform.dx() != int(transform.dx())
            || transform.dy() != int(transform.dy()) || painter->opacity() < 1) {
            QProxyStyle::drawPrimitive(PE_IndicatorRadioButton, &option, painter, widget);
            return;
        }
        const qreal ratio = painter->device()->devicePixelRatioF();
        QString key = QStringLiteral("wavoria-radio-%1x%2-%3-%4")
                          .arg(option.rect.width())
                          .arg(option.rect.height())
                          .arg(uint(option.state & (State_On | State_Sunken | State_Enabled)))
                          .arg(ratio);
        for (const auto role :
             {QPalette::Window, QPalette::Dark, QPalette::Shadow, QPalette::Light,
              QPalette::Midlight, QPalette::Button, QPalette::Base, QPalette::Text})
            key += QLatin1Char('-') + QString::number(palette.color(role).rgba64(), 16);
        QPixmap pixmap;
        if (!QPixmapCache::find(key, &pixmap)) {
            pixmap = QPixmap(option.rect.size() * ratio);
            pixmap.setDevicePixelRatio(ratio);
            pixmap.fill(window.color());
            QStyleOptionButton atOrigin = option;
            atOrigin.rect.moveTo(0, 0);
            QPainter onPixmap(&pixmap);
            QProxyStyle::drawPrimitive(PE_IndicatorRadioButton, &atOrigin, &onPixmap, widget);
            onPixmap.end();
            QPixmapCache::insert(key, pixmap);
        }
        painter->drawPixmap(option.rect.topLeft(), pixmap);
    }
};

} // namespace

bool TApplication::DisplayFound()
{
    // A platform chosen by name is for Qt to open, offscreen or elsewhere.
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || Platform::displayAnswers();
}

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
    // The classic style's controls have the proportions the layout assumes.
    setStyle(new ClassicStyle);
    m_signals = new TerminationSignals(this);
    connect(m_signals, &TerminationSignals::received, this, &TApplication::Terminate);
}

void TApplication::LoadTranslations(const QString &folder)
{
    // The names are picked out by hand: a name filter would compile a regular
    // expression on every start.
    QStringList catalogues;
    const QStringList files = QDir(folder).entryList(QDir::Files);
    for (const QString &file : files) {
        if (!file.endsWith(QLatin1String(".qm"), Qt::CaseInsensitive)
            || !file.contains(QLatin1Char('_')))
            continue;
        const QString catalogue = file.section(QLatin1Char('_'), 0, 0);
        if (!catalogues.contains(catalogue))
            catalogues << catalogue;
    }
    // The first of the user's languages the catalogues speak, else the
    // English of the texts themselves: also under the C locale, which names
    // no language, so that English plural forms apply.
    const QLocale system = QLocale::system();
    QString language = QStringLiteral("en");
    for (const QString &catalogue : std::as_const(catalogues)) {
        QTranslator probe;
        if (probe.load(system, catalogue, QStringLiteral("_"), folder)
            && !probe.language().isEmpty()) {
            language = probe.language();
            break;
        }
    }
    // Numbers and dates as the messages' language writes them, in the
    // system's own variant of it when it has one (en_GB, de_AT). Not the
    // system locale itself: it names LANGUAGE's language, but formats
    // numbers as LC_NUMERIC or LANG says, C.UTF-8's under LANGUAGE=de.
    const QLocale messages(language);
    QLocale::setDefault(system.language() == messages.language()
                            ? QLocale(system.language(), system.script(), system.territory())
                            : messages);

    // Qt's own texts (file dialogs, buttons) where the system has them; Qt
    // writes them in English, and its English catalogue holds no text.
    if (messages.language() != QLocale::English)
        loadTranslation(messages, QStringLiteral("qtbase"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    for (const QString &catalogue : std::as_const(catalogues))
        loadTranslation(messages, catalogue, folder);
}

void TApplication::loadTranslation(const QLocale &language, const QString &catalogue,
                                   const QString &directory)
{
    auto *translator = new QTranslator(this);
    if (translator->load(language, catalogue, QStringLiteral("_"), directory))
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

namespace {

// The application's window a box belongs over: the active one, or, just after
// a dialog closed and before the window system has made the form active
// again, the form that is showing.
QWidget *boxOwner()
{
    if (QWidget *active = QApplication::activeWindow())
        return active;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows)
        if (qobject_cast<TForm *>(window) && window->isVisible())
            return window;
    return nullptr;
}

// The window system hands the keyboard back to the window under a box only if
// a window manager does it.
void runBox(QMessageBox &box)
{
    const QPointer<QWidget> owner = box.parentWidget();
    box.exec();
    if (owner && owner->isVisible())
        owner->activateWindow();
}

} // namespace

void TApplication::MessageBox(const QString &text, const QString &caption)
{
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, boxOwner());
    runBox(box);
}

void TApplication::ShowException(const std::exception &error)
{
    QString message = QString::fromStdString(error.what());
    if (!message.endsWith(QLatin1Char('.')))
        message += QLatin1Char('.');
    QMessageBox box(QMessageBox::Critical, Title(), message, QMessageBox::Ok, boxOwner());
    runBox(box);
}

TApplication *Application()
{
    return qobject_cast<TApplication *>(QCoreApplication::instance());
}
