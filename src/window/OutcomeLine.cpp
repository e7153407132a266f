// SPDX-License-Identifier: GPL-3.0-or-later
#include "OutcomeLine.h"

#include <QAccessibleWidget>

namespace {

// A notification is what a screen reader speaks unasked when it shows; a
// plain label only when it has the focus.
class OutcomeLineAccessible : public QAccessibleWidget {
public:
    explicit OutcomeLineAccessible(OutcomeLine *line)
        : QAccessibleWidget(line)
    {
    }

    QAccessible::Role role() const override
    {
        return static_cast<OutcomeLine *>(widget())->announced() ? QAccessible::Notification
                                                                 : QAccessible::StaticText;
    }
};

QAccessibleInterface *factory(const QString &className, QObject *object)
{
    if (className == QLatin1String("OutcomeLine"))
        return new OutcomeLineAccessible(static_cast<OutcomeLine *>(object));
    return nullptr;
}

} // namespace

OutcomeLine::OutcomeLine(QWidget *parent)
    : QLabel(parent)
{
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed)
    setWordWrap(true);
    // Read-only, yet it takes the focus, and a keyboard can select and copy it.
    setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    setFocusPolicy(Qt::StrongFocus);
    hide();
}

void OutcomeLine::showForFocus(const QString &sentence)
{
    // The role is settled before a screen reader first meets the line.
    m_announced = false;
    present(sentence);
}

void OutcomeLine::announce(const QString &sentence)
{
    m_announced = true;
    present(sentence);
}

void OutcomeLine::present(const QString &sentence)
{
    setText(sentence);
    setAccessibleName(sentence);
    show();
}
