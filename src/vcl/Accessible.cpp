// SPDX-License-Identifier: GPL-3.0-or-later
#include "Accessible.h"

#include "ClickableAccessible.h"
#include "LineEditAccessible.h"
#include "TEdit.h"
#include "TForm.h"
#include "TLabel.h"

#include <QAccessibleWidget>
#include <QLabel>
#include <QLineEdit>

#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
namespace {

// Qt 6.4 has no announcement event, but a screen reader speaks a
// notification when it shows: an unseen one, of no size, carries each text.
class Announcement : public QLabel {
public:
    explicit Announcement(QWidget *parent)
        : QLabel(parent)
    {
        setObjectName(QStringLiteral("announcement"));
        setGeometry(0, 0, 0, 0);
    }
};

class AnnouncementAccessible : public QAccessibleWidget {
public:
    explicit AnnouncementAccessible(Announcement *announcement)
        : QAccessibleWidget(announcement, QAccessible::Notification)
    {
    }
};

} // namespace
#endif

namespace Accessible {

QAccessibleInterface *factory(const QString &className, QObject *object)
{
    if (auto *edit = qobject_cast<TEdit *>(object); edit && className == QLatin1String("TEdit"))
        return new EditAccessible(edit);
    if (auto *edit = qobject_cast<QLineEdit *>(object);
        edit && className == QLatin1String("QLineEdit"))
        return new PlainLineEditAccessible(edit);
#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
    if (auto *announcement = dynamic_cast<Announcement *>(object);
        announcement && className == QLatin1String("QLabel"))
        return new AnnouncementAccessible(announcement);
#endif
    if (auto *label = qobject_cast<TLabel *>(object); label && className == QLatin1String("TLabel"))
        return new LabelAccessible(label);
    // A form is a window of its own to a screen reader, not a pane within one.
    if (auto *form = qobject_cast<TForm *>(object); form && className == QLatin1String("TForm"))
        return new QAccessibleWidget(form, QAccessible::Window);
    return nullptr;
}

void Announce(QWidget *window, const QString &text)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    QAccessibleAnnouncementEvent event(window, text);
    QAccessible::updateAccessibility(&event);
#else
    auto *announcement = window->findChild<Announcement *>(QStringLiteral("announcement"),
                                                           Qt::FindDirectChildrenOnly);
    if (!announcement)
        announcement = new Announcement(window);
    announcement->hide();
    announcement->setText(text);
    announcement->setAccessibleName(text);
    announcement->show();
#endif
}

} // namespace Accessible
