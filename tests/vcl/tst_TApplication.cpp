// SPDX-License-Identifier: GPL-3.0-or-later
#include "FormTestSupport.h"
#include "vcl/TButton.h"
#include "vcl/TEdit.h"
#include "vcl/TLabel.h"

#include <QMessageBox>

#include <stdexcept>

namespace {

// Clicks a component whose handler throws and checks the error box that follows, then checks the
// box that Application()->MessageBox shows. Data rows choose the kind of component and the
// message, the factory connects a throwing handler to it, and the test slot clicks it twice. Both
// slots hand whenModal a callback before the box is caused, because the call that opens the box
// comes back only after the callback has read its properties and accepted it.
enum class Component { Button, Edit, Label };

// A component of the class library whose click handler fails, as an event
// handler of the program might.
std::unique_ptr<QWidget> failingOnClick(Component kind, const QString &message, int *clicks)
{
    // The count goes up before the throw, so it proves that the handler ran although it never
    // returns normally. The counter is held by pointer and must outlive the widget's last click.
    const auto fail = [message, clicks] {
        ++*clicks;
        throw std::runtime_error(message.toStdString());
    };
    switch (kind) {
    case Component::Button: {
        auto button = std::make_unique<TButton>();
        QObject::connect(button.get(), &TButton::OnClick, button.get(), fail);
        return button;
    }
    case Component::Edit: {
        auto edit = std::make_unique<TEdit>();
        QObject::connect(edit.get(), &TEdit::OnClick, edit.get(), fail);
        return edit;
    }
    case Component::Label: {
        auto label = std::make_unique<TLabel>();
        label->setText(QStringLiteral("?"));
        QObject::connect(label.get(), &TLabel::OnClick, label.get(), fail);
        return label;
    }
    }
    // Reached only with a value outside the enumeration, as each of the three cases returns.
    return {};
}

} // namespace

// Lets the enumeration be stored in a QVariant, which is how a test row carries it to QFETCH. The
// macro has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Component)

class TestTApplication : public QObject {
    Q_OBJECT

private slots:
    void handlerExceptionShowsErrorBox_data();
    void handlerExceptionShowsErrorBox();
    void messageBoxHasOkAndNoIcon();
};

void TestTApplication::handlerExceptionShowsErrorBox_data()
{
    QTest::addColumn<Component>("component");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("a button, a full stop is added") << Component::Button << "Cannot read it"
                                                    << "Cannot read it.";
    // The message already ends in a full stop, so the box must not show two.
    QTest::newRow("a field, one full stop is kept") << Component::Edit << "Cannot read it."
                                                    << "Cannot read it.";
    // toStdString encodes as UTF-8, so ü and ß take two bytes each in the exception; the box must
    // turn them back into single letters.
    QTest::newRow("a label, non-ASCII text") << Component::Label << "Datei für Grüße fehlt"
                                             << "Datei für Grüße fehlt.";
}

void TestTApplication::handlerExceptionShowsErrorBox()
{
    QFETCH(Component, component);
    QFETCH(QString, message);
    QFETCH(QString, shown);
    int clicks = 0;
    const std::unique_ptr<QWidget> widget = failingOnClick(component, message, &clicks);
    widget->resize(40, 20);
    widget->show();
    QVERIFY(QTest::qWaitForWindowExposed(widget.get()));

    // The second round shows that the first exception broke neither the connection nor event
    // handling: the counter must read 1, then 2.
    for (int click = 1; click <= 2; ++click) {
        QString text, title;
        // NoIcon is the wrong answer on purpose, so a callback that never ran cannot pass for a
        // box with the Critical icon.
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons buttons;
        const auto answer = whenModal<QMessageBox>([&](QMessageBox *box) {
            text = box->text();
            title = box->windowTitle();
            icon = box->icon();
            buttons = box->standardButtons();
            box->accept();
        });
        QTest::mouseClick(widget.get(), Qt::LeftButton);
        // The handler ended, the box was shown, and the program goes on.
        QCOMPARE(clicks, click);
        QCOMPARE(text, shown);
        QCOMPARE(title, QStringLiteral("Wavoria"));
        QCOMPARE(icon, QMessageBox::Critical);
        QCOMPARE(buttons, QMessageBox::Ok);
    }
}

void TestTApplication::messageBoxHasOkAndNoIcon()
{
    // The start values are the opposite of what is expected: Critical against NoIcon, and "unset"
    // against an empty title.
    QMessageBox::Icon icon = QMessageBox::Critical;
    QMessageBox::StandardButtons buttons;
    QString title = QStringLiteral("unset");
    const auto answer = whenModal<QMessageBox>([&](QMessageBox *box) {
        icon = box->icon();
        buttons = box->standardButtons();
        title = box->windowTitle();
        box->accept();
    });
    Application()->MessageBox(QStringLiteral("text"));
    QCOMPARE(icon, QMessageBox::NoIcon);
    QCOMPARE(buttons, QMessageBox::Ok);
    QVERIFY(title.isEmpty());
}

WAVORIA_TEST_MAIN(TestTApplication)
#include "tst_TApplication.moc"
