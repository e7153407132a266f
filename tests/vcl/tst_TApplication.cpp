#include "FormTestSupport.h"
#include "vcl/Exception.h"

#include <QMessageBox>
#include <QMouseEvent>

namespace {

// A widget whose click handler fails, as an event handler of the program might.
class Failing : public QWidget {
public:
    QString message;
    int clicks = 0;

protected:
    void mouseReleaseEvent(QMouseEvent *) override
    {
        ++clicks;
        throw Exception(message);
    }
};

} // namespace

class TestTApplication : public QObject {
    Q_OBJECT

private slots:
    void handlerExceptionShowsErrorBox_data();
    void handlerExceptionShowsErrorBox();
    void messageBoxHasOkAndNoIcon();
};

void TestTApplication::handlerExceptionShowsErrorBox_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("a full stop is added") << "Cannot read it"
                                          << "Cannot read it.";
    QTest::newRow("one full stop is kept") << "Cannot read it."
                                           << "Cannot read it.";
    QTest::newRow("non-ASCII text") << "Datei für Grüße fehlt"
                                    << "Datei für Grüße fehlt.";
}

void TestTApplication::handlerExceptionShowsErrorBox()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    Failing widget;
    widget.message = message;
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));

    for (int click = 1; click <= 2; ++click) {
        QString text, title;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons buttons;
        const auto answer = whenModal<QMessageBox>([&](QMessageBox *box) {
            text = box->text();
            title = box->windowTitle();
            icon = box->icon();
            buttons = box->standardButtons();
            box->accept();
        });
        QTest::mouseClick(&widget, Qt::LeftButton);
        // The handler ended, the box was shown, and the program goes on.
        QCOMPARE(widget.clicks, click);
        QCOMPARE(text, shown);
        QCOMPARE(title, QStringLiteral("Wavoria"));
        QCOMPARE(icon, QMessageBox::Critical);
        QCOMPARE(buttons, QMessageBox::Ok);
    }
}

void TestTApplication::messageBoxHasOkAndNoIcon()
{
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
