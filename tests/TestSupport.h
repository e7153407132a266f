#pragma once

#include "vcl/TApplication.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

// Test programs run on the application object the program itself uses, so
// that its exception box and message boxes are the real ones.
#define WAVORIA_TEST_MAIN(TestClass)                                                               \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        TApplication application(argc, argv);                                                      \
        application.Initialize();                                                                  \
        application.SetTitle(QStringLiteral("Wavoria"));                                           \
        TestClass test;                                                                            \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&test, argc, argv);                                                    \
    }

// Writes a file afresh, with the given permissions when there are any.
inline bool writeFile(const QString &path, const QByteArray &bytes,
                      QFile::Permissions permissions = {})
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    return !permissions || file.setPermissions(permissions);
}

inline QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Answers the next modal window of type Modal once it is up: a dialog's exec()
// blocks the caller, so the answer has to come from inside its event loop.
// The answer is withdrawn when the returned watch goes.
template <class Modal>
[[nodiscard]] std::unique_ptr<QTimer> whenModal(std::function<void(Modal *)> answer)
{
    auto poll = std::make_unique<QTimer>();
    QTimer *timer = poll.get();
    QObject::connect(timer, &QTimer::timeout, timer, [timer, answer] {
        if (auto *modal = qobject_cast<Modal *>(QApplication::activeModalWidget());
            modal && modal->isVisible()) {
            timer->stop();
            answer(modal);
        }
    });
    timer->start(10);
    return poll;
}

// What a message box showed.
struct Box {
    bool shown = false;
    QString text;
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Confirms the next message box while it is kept, telling what the box showed.
struct BoxWatch {
    std::shared_ptr<Box> box = std::make_shared<Box>();
    std::unique_ptr<QTimer> poll;
    Box *operator->() const { return box.get(); }
};

inline BoxWatch confirmNextBox()
{
    BoxWatch watch;
    watch.poll = whenModal<QMessageBox>([box = watch.box](QMessageBox *shown) {
        *box = {true, shown->text(), shown->windowTitle(), shown->icon()};
        shown->accept();
    });
    return watch;
}
