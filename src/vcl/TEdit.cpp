#include "TEdit.h"

#include "Handler.h"

#include <QKeyEvent>
#include <QMouseEvent>

TEdit::TEdit(QWidget *parent)
    : QLineEdit(parent)
{
}

void TEdit::keyPressEvent(QKeyEvent *event)
{
    const QString typed = event->text();
    if (typed.isEmpty()) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    QString kept;
    for (QChar key : typed) {
        CallHandler([&] { emit OnKeyPress(key); });
        if (!key.isNull())
            kept += key;
    }
    if (kept.isEmpty()) {
        event->accept();
        return;
    }
    QKeyEvent filtered(event->type(), event->key(), event->modifiers(), kept, event->isAutoRepeat(),
                       ushort(event->count()));
    QLineEdit::keyPressEvent(&filtered);
    event->setAccepted(filtered.isAccepted());
}

void TEdit::mouseReleaseEvent(QMouseEvent *event)
{
    QLineEdit::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        CallHandler([this] { emit OnClick(); });
}
