// SPDX-License-Identifier: GPL-3.0-or-later
#include "OutcomeLine.h"

#include <QAccessibleWidget>

namespace {

// A notification is what a screen reader speaks unasked when it shows. The
// line the focus lands on is a paragraph, not a label: a screen reader reads
// a dialog's labels as the dialog comes, and would say the outcome twice.
class OutcomeLineAccessible : public QAccessibleWidget {
public:
    explicit OutcomeLineAccessible(OutcomeLine *line)
        : QAccessibleWidget(line)
    {
    }

    QAccessible::Role role() const override
    {
        return static_cast<OutcomeLine *>(widget())->announced() ? QAccessible::Notification
                                                                 : QAccessible::Paragraph;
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
    // It takes the focus, for a screen reader to read it, but shows no caret
    // after the sentence; a mouse can select and copy it.
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setFocusPolicy(Qt::StrongFocus);
    hide();
}

void OutcomeLine::showForFocus(const QString &sentence)
{
    setAnnounced(false);
    present(sentence);
}

void OutcomeLine::announce(const QString &sentence)
{
    setAnnounced(true);
    present(sentence);
}

void OutcomeLine::setAnnounced(bool announced)
{
    // The role is settled before a screen reader meets the line. A screen
    // reader keeps the role it first learnt of an object, so a line whose role
    // changes since the run before is a new object to it.
    if (announced != m_announced) {
        if (QAccessibleInterface *known = QAccessible::queryAccessibleInterface(this))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(known));
    }
    m_announced = announced;
}

void OutcomeLine::present(const QString &sentence)
{
    setText(sentence);
    setAccessibleName(sentence);
    show();
}
