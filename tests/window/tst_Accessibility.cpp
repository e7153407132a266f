// SPDX-License-Identifier: GPL-3.0-or-later
#include "FormTestSupport.h"
#include "Unit1.h"

#include <QAccessible>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

#include <utility>

// The tests build a TForm1 and read it through Qt's accessibility interfaces, as a screen reader
// would: names, roles, text, relations, announcements and actions. Most come in pairs, where a
// _data slot fills a table and the slot without that suffix runs once for each row. Each test
// builds its own form, so no widget state passes from one to the next; the temporary directory,
// the process's current directory and AnnouncementSpy's static list are shared. Where a click or
// an action brings up a dialog, whatever answers or watches that dialog is set up first.
Q_DECLARE_METATYPE(QAccessible::TextBoundaryType)

namespace {

// Where a text lookup found its item, start and end, for each offset in turn.
using Spans = QList<std::pair<int, int>>;

// Builds the expected answer for lookups that give the same span wherever they start. The count
// includes the offset after the last character, so a text of 11 characters needs 12.
Spans everywhere(std::pair<int, int> span, int offsets)
{
    return Spans(offsets, span);
}

// The six boundary kinds of QAccessible, for checks whose outcome must not depend on the kind.
constexpr QAccessible::TextBoundaryType kinds[] = {
    QAccessible::CharBoundary,      QAccessible::WordBoundary, QAccessible::SentenceBoundary,
    QAccessible::ParagraphBoundary, QAccessible::LineBoundary, QAccessible::NoBoundary};

// What has been announced to screen readers, while it lives: with Qt 6.8 by
// announcement events, before by notifications that show.
class AnnouncementSpy {
public:
    // Clears what an earlier spy collected, since the list is static and outlives each spy. Two
    // spies alive at once would share that list.
    AnnouncementSpy()
    {
        s_said.clear();
        // The handler replaced here gets no events while the spy lives, because collect() does not
        // pass them on. It is kept so that the destructor can put it back.
        m_previous = QAccessible::installUpdateHandler(&AnnouncementSpy::collect);
    }
    ~AnnouncementSpy() { QAccessible::installUpdateHandler(m_previous); }
    const QStringList &said() const { return s_said; }

private:
    // Static because Qt takes a plain function pointer as the handler, with no room for an object;
    // this is also why the collected texts are static.
    static void collect(QAccessibleEvent *event)
    {
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
        // The check on the type is what makes the cast valid: an event of this type is a
        // QAccessibleAnnouncementEvent.
        if (event->type() == QAccessible::Announcement)
            s_said << static_cast<QAccessibleAnnouncementEvent *>(event)->message();
#else
        // An event may have no interface, so the pointer is tested before its role is read. The
        // role matters too, as ObjectShow is also sent for ordinary widgets that appear.
        QAccessibleInterface *shown = event->accessibleInterface();
        if (event->type() == QAccessible::ObjectShow && shown
            && shown->role() == QAccessible::Notification)
            s_said << shown->text(QAccessible::Name);
#endif
    }

    static inline QStringList s_said;
    QAccessible::UpdateHandler m_previous = nullptr;
};

} // namespace

// What a screen reader is told about the main window's controls.
class TestAccessibility : public QObject {
    Q_OBJECT

public:
    // Which item a lookup asks for, relative to the one holding the offset. It is public because
    // the free function lookUp() takes it, and Q_ENUM makes its names known to Qt's meta-object
    // system.
    enum Lookup { Before = -1, At = 0, After = 1 };
    Q_ENUM(Lookup)

private slots:
    void init();
    void controlsAreNamed_data();
    void controlsAreNamed();
    void rateDescriptionsFollowTheLanguage();
    void pathFieldsAreLabelled_data();
    void pathFieldsAreLabelled();
    void textLookups_data();
    void textLookups();
    void textLookupsInAnEmptyField();
    void textLookupsBeyondTheText();
    void textIsOneAttributeRun_data();
    void textIsOneAttributeRun();
    void everyLineEditIsOneAttributeRun_data();
    void everyLineEditIsOneAttributeRun();
    void chosenPathIsAnnounced_data();
    void chosenPathIsAnnounced();
    void toolsCannotWriteIntoPathFields();
    void actionsDoWhatClicksDo_data();
    void actionsDoWhatClicksDo();
    void disabledControlsOfferNoAction();
    void ratesTakeAllFourArrows_data();
    void ratesTakeAllFourArrows();

private:
    // Lives as long as the test object, so paths that a _data slot builds from it still match
    // those its test builds later.
    QTemporaryDir m_notAStartDirectory;
};

namespace {

// Turns a table's Lookup value into the matching call, so that one loop can serve all three
// directions. The found text is returned, and its bounds go through start and end.
QString lookUp(QAccessibleTextInterface *text, TestAccessibility::Lookup lookup, int offset,
               QAccessible::TextBoundaryType kind, int *start, int *end)
{
    switch (lookup) {
    case TestAccessibility::Before:
        return text->textBeforeOffset(offset, kind, start, end);
    case TestAccessibility::At:
        return text->textAtOffset(offset, kind, start, end);
    case TestAccessibility::After:
        return text->textAfterOffset(offset, kind, start, end);
    }
    // Reached only with a value outside the enum. Without a default case, a compiler can warn when
    // Lookup gains a value that the switch does not handle.
    return {};
}

} // namespace

// Qt Test calls this before each row, not just once for each test, so a row starts in an existing
// directory whatever the one before it left current.
void TestAccessibility::init()
{
    // A Convert leaves its start directory current, which goes with its test.
    QVERIFY(QDir::setCurrent(m_notAStartDirectory.path()));
}

void TestAccessibility::controlsAreNamed_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QAccessible::Role>("role");
    QTest::addColumn<QString>("announced");
    QTest::addColumn<QString>("description");

    QTest::newRow("window") << "Form1" << QAccessible::Window << "Wavoria"
                            << "";
    QTest::newRow("heading") << "Label1" << QAccessible::Heading << "Wavoria für Siemens CX65"
                             << "";
    QTest::newRow("input label") << "Label2" << QAccessible::StaticText << "Input"
                                 << "";
    QTest::newRow("output label") << "Label3" << QAccessible::StaticText << "Output"
                                  << "";
    QTest::newRow("info label") << "Label4" << QAccessible::StaticText << "?"
                                << "";
    QTest::newRow("input field") << "Edit1" << QAccessible::EditableText << "Input"
                                 << "";
    QTest::newRow("output field") << "Edit2" << QAccessible::EditableText << "Output"
                                  << "";
    // The caption stays the name; the description says it as words, not as
    // "eight point zero zero zero K H Z".
    QTest::newRow("8 kHz") << "RadioButton1" << QAccessible::RadioButton << "8.000 kHz"
                           << "8 kilohertz";
    QTest::newRow("16 kHz") << "RadioButton2" << QAccessible::RadioButton << "16.000 kHz"
                            << "16 kilohertz";
    QTest::newRow("convert") << "Button1" << QAccessible::Button << "Convert"
                             << "";
}

void TestAccessibility::controlsAreNamed()
{
    QFETCH(QString, name);
    QFETCH(QAccessible::Role, role);
    QFETCH(QString, announced);
    QFETCH(QString, description);

    TForm1 form;
    // The window has to be shown first, or the last check, that the control is not invisible,
    // could not hold.
    QVERIFY(showWindow(form));
    // findChild() looks among descendants only, so the row for the window itself is matched by the
    // form's own object name.
    QWidget *widget = name == form.objectName() ? &form : form.findChild<QWidget *>(name);
    QVERIFY2(widget, qPrintable(name));

    QAccessibleInterface *interface = accessible(widget);
    QCOMPARE(interface->role(), role);
    QCOMPARE(interface->text(QAccessible::Name), announced);
    QCOMPARE(interface->text(QAccessible::Description), description);
    QVERIFY(!interface->state().invisible);
}

// The descriptions are our own texts, in the user's language; the captions
// stay as they are.
void TestAccessibility::rateDescriptionsFollowTheLanguage()
{
    // The translator is installed only while the form is being built. German descriptions
    // afterwards therefore mean that the texts were fetched during construction; fetched on each
    // request, they would come back untranslated.
    QTranslator german;
    QVERIFY(german.load(QStringLiteral(":/i18n/wavoria_de.qm")));
    QVERIFY(QCoreApplication::installTranslator(&german));
    TForm1 form;
    QCoreApplication::removeTranslator(&german);

    QAccessibleInterface *eight = accessible(form.RadioButton1);
    QAccessibleInterface *sixteen = accessible(form.RadioButton2);
    QCOMPARE(eight->text(QAccessible::Description), QStringLiteral("8 Kilohertz"));
    QCOMPARE(sixteen->text(QAccessible::Description), QStringLiteral("16 Kilohertz"));
    // The name keeps its point and three decimals in German as well, since captions are not
    // translated.
    QCOMPARE(eight->text(QAccessible::Name), QStringLiteral("8.000 kHz"));
    QCOMPARE(sixteen->text(QAccessible::Name), QStringLiteral("16.000 kHz"));
}

void TestAccessibility::pathFieldsAreLabelled_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("label");

    QTest::newRow("input") << "Edit1"
                           << "Label2";
    QTest::newRow("output") << "Edit2"
                            << "Label3";
}

// A chosen path is the field's value, and the label stays its name, so the
// reader says which file is which; the label is also reported as the field's.
void TestAccessibility::pathFieldsAreLabelled()
{
    QFETCH(QString, field);
    QFETCH(QString, label);

    TForm1 form;
    QVERIFY(showWindow(form));
    auto *edit = form.findChild<TEdit *>(field);
    auto *caption = form.findChild<TLabel *>(label);
    QVERIFY(edit && caption);
    const QString path = QStringLiteral("/home/someone/Sounds/ring tone.wav");
    // Set before the name is read, so that a path leaking into the name would show: for Edit1 the
    // name must still be Label2's text.
    edit->setText(path);

    QAccessibleInterface *interface = accessible(edit);
    QCOMPARE(interface->text(QAccessible::Name), caption->text());
    QCOMPARE(interface->text(QAccessible::Value), path);
    // Screen readers read a field's text through its text interface.
    QAccessibleTextInterface *text = interface->textInterface();
    QVERIFY(text);
    QCOMPARE(text->characterCount(), path.size());
    QCOMPARE(text->text(0, text->characterCount()), path);
    QVERIFY(interface->state().readOnly);

    QAccessibleInterface *captionInterface = accessible(caption);
    // The relation is checked from both ends: the field reports one label, and below the label
    // reports one labelled field. Comparing pointers works because Qt keeps one interface for each
    // object.
    const auto labels = interface->relations(QAccessible::Label);
    QCOMPARE(labels.size(), 1);
    QCOMPARE(labels.constFirst().first, captionInterface);
    const auto labelled = captionInterface->relations(QAccessible::Labelled);
    QCOMPARE(labelled.size(), 1);
    QCOMPARE(labelled.constFirst().first, interface);
}

void TestAccessibility::textLookups_data()
{
    QTest::addColumn<QString>("text");
    // The enum can be a column type because of the Q_DECLARE_METATYPE at the top of the file; test
    // data is stored and fetched by metatype.
    QTest::addColumn<QAccessible::TextBoundaryType>("kind");
    QTest::addColumn<Lookup>("lookup");
    QTest::addColumn<Spans>("spans"); // one for each offset from 0 to the end

    // A path starts with a slash, not a word, where Qt's own word lookup
    // loops for ever. Past the last character there is no character, but the
    // caret there is still in the last word, sentence or line.
    const QString path = QStringLiteral("/tmp/in.wav");
    // The path has 11 characters, so there are 12 spans. Offset 10 finds the last character, 10 to
    // 11, while offset 11 finds the empty span 11 to 11.
    QTest::newRow("characters at, path")
        << path << QAccessible::CharBoundary << At
        << Spans{{0, 1}, {1, 2}, {2, 3}, {3, 4},  {4, 5},   {5, 6},
                 {6, 7}, {7, 8}, {8, 9}, {9, 10}, {10, 11}, {11, 11}};
    // Nothing comes before offset 0, which gives the empty span 0 to 0 rather than a failure.
    // Offset 11 finds the last character.
    QTest::newRow("characters before, path")
        << path << QAccessible::CharBoundary << Before
        << Spans{{0, 0}, {0, 1}, {1, 2}, {2, 3}, {3, 4},  {4, 5},
                 {5, 6}, {6, 7}, {7, 8}, {8, 9}, {9, 10}, {10, 11}};
    QTest::newRow("characters after, path")
        << path << QAccessible::CharBoundary << After
        << Spans{{1, 2}, {2, 3}, {3, 4},  {4, 5},   {5, 6},   {6, 7},
                 {7, 8}, {8, 9}, {9, 10}, {10, 11}, {11, 11}, {11, 11}};
    // The slashes and the dot between the words are items of their own.
    QTest::newRow("words at, path") << path << QAccessible::WordBoundary << At
                                    << Spans{{0, 1}, {1, 4}, {1, 4},  {1, 4},  {4, 5},  {5, 7},
                                             {5, 7}, {7, 8}, {8, 11}, {8, 11}, {8, 11}, {8, 11}};
    // The answer is the item before the one that holds the offset, not the text just left of it.
    // Offset 6 lies within "in", 5 to 7, so the item before is the slash, 4 to 5.
    QTest::newRow("words before, path") << path << QAccessible::WordBoundary << Before
                                        << Spans{{0, 0}, {0, 1}, {0, 1}, {0, 1}, {1, 4}, {4, 5},
                                                 {4, 5}, {5, 7}, {7, 8}, {7, 8}, {7, 8}, {7, 8}};
    // Offset 5 is in "in", so the next item is the dot, 7 to 8. From offset 8 on the caret is in
    // "wav", the last word, and the answer is the empty span at the end.
    QTest::newRow("words after, path")
        << path << QAccessible::WordBoundary << After
        << Spans{{1, 4}, {4, 5},  {4, 5},   {4, 5},   {5, 7},   {7, 8},
                 {7, 8}, {8, 11}, {11, 11}, {11, 11}, {11, 11}, {11, 11}};
    // For these four kinds the path is a single item. At any offset the item is 0 to 11, with the
    // empty span 0 to 0 before it and 11 to 11 after it.
    for (const auto &[kind, name] : {std::pair{QAccessible::SentenceBoundary, "sentences"},
                                     std::pair{QAccessible::LineBoundary, "lines"},
                                     std::pair{QAccessible::ParagraphBoundary, "paragraphs"},
                                     std::pair{QAccessible::NoBoundary, "the whole text"}}) {
        QTest::addRow("%s at, path", name) << path << kind << At << everywhere({0, 11}, 12);
        QTest::addRow("%s before, path", name) << path << kind << Before << everywhere({0, 0}, 12);
        QTest::addRow("%s after, path", name) << path << kind << After << everywhere({11, 11}, 12);
    }

    // A space is an item of its own, like the slash and the dot: "ring" is 0 to 4, the space 4 to
    // 5 and "tone" 5 to 9.
    QTest::newRow("words at, a space between")
        << QStringLiteral("ring tone.wav") << QAccessible::WordBoundary << At
        << Spans{{0, 4}, {0, 4}, {0, 4},  {0, 4},   {4, 5},   {5, 9},   {5, 9},
                 {5, 9}, {5, 9}, {9, 10}, {10, 13}, {10, 13}, {10, 13}, {10, 13}};
    // The space after the full stop belongs to the first sentence, which therefore ends at 6,
    // where "Tone" begins.
    QTest::newRow("sentences at, two")
        << QStringLiteral("Ring. Tone") << QAccessible::SentenceBoundary << At
        << Spans{{0, 6},  {0, 6},  {0, 6},  {0, 6},  {0, 6}, {0, 6},
                 {6, 10}, {6, 10}, {6, 10}, {6, 10}, {6, 10}};
    // An accent typed as a letter and a combining mark is one character.
    QTest::newRow("characters at, combining accent")
        << QStringLiteral("e\u0301.wav") << QAccessible::CharBoundary << At
        << Spans{{0, 2}, {0, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 6}};
}

// What a screen reader reads by character, word, sentence or line, at and
// around each place in a path field.
void TestAccessibility::textLookups()
{
    QFETCH(QString, text);
    QFETCH(QAccessible::TextBoundaryType, kind);
    QFETCH(Lookup, lookup);
    QFETCH(Spans, spans);
    // Guards the table itself: with fewer spans than offsets, spans.at() below would read out of
    // range.
    QCOMPARE(spans.size(), text.size() + 1);

    TForm1 form;
    form.Edit1->setText(text);
    QAccessibleTextInterface *field = accessible(form.Edit1)->textInterface();
    // Runs up to and including text.size(), since a caret can stand after the last character.
    for (int offset = 0; offset <= text.size(); ++offset) {
        // No expected span contains -2, so a lookup that leaves start or end unset fails the
        // comparison.
        int start = -2;
        int end = -2;
        const QString found = lookUp(field, lookup, offset, kind, &start, &end);
        const auto [expectedStart, expectedEnd] = spans.at(offset);
        const QString where = QStringLiteral("at offset %1").arg(offset);
        QVERIFY2(start == expectedStart && end == expectedEnd,
                 qPrintable(QStringLiteral("%1: %2..%3, not %4..%5")
                                .arg(where)
                                .arg(start)
                                .arg(end)
                                .arg(expectedStart)
                                .arg(expectedEnd)));
        // The text and the span must agree, so that a lookup cannot return the right bounds with
        // the wrong words. For an empty span the expected text is empty.
        QCOMPARE(found, text.mid(start, end - start));
    }
}

// Offset 0 is both the start and the end of an empty text. It counts as inside, so the span is 0
// to 0 and not the -1 to -1 of an offset outside.
void TestAccessibility::textLookupsInAnEmptyField()
{
    TForm1 form;
    QAccessibleTextInterface *field = accessible(form.Edit1)->textInterface();
    for (QAccessible::TextBoundaryType kind : kinds) {
        for (Lookup lookup : {Before, At, After}) {
            int start = -2;
            int end = -2;
            QCOMPARE(lookUp(field, lookup, 0, kind, &start, &end), QString());
            QCOMPARE(std::pair(start, end), std::pair(0, 0));
        }
    }
}

// -1 stands for the end of the text and -2 for the caret, as Qt's text
// interface has it; any other offset outside the text finds nothing.
void TestAccessibility::textLookupsBeyondTheText()
{
    TForm1 form;
    const QString path = QStringLiteral("/music/song.wav");
    form.Edit1->setText(path);
    // Comes after setText(), which leaves a line edit's caret at the end. Position 7 is the "s" of
    // "song", so offset -2 must give the same answers as offset 7, and differ from -1, which means
    // 15.
    form.Edit1->setCursorPosition(7);
    QAccessibleTextInterface *field = accessible(form.Edit1)->textInterface();
    for (QAccessible::TextBoundaryType kind : kinds) {
        for (Lookup lookup : {Before, At, After}) {
            for (const auto &[offset, meaning] :
                 {std::pair{-1, int(path.size())}, std::pair{-2, 7}}) {
                int start = -3, end = -3, meantStart = -3, meantEnd = -3;
                QCOMPARE(lookUp(field, lookup, offset, kind, &start, &end),
                         lookUp(field, lookup, meaning, kind, &meantStart, &meantEnd));
                QCOMPARE(std::pair(start, end), std::pair(meantStart, meantEnd));
            }
            // These are the nearest offsets that mean nothing: -3 lies just below the two special
            // values and 16 just past the end, as 15 is still a valid caret position.
            for (int outside : {-3, int(path.size()) + 1}) {
                // Starts at 0 so that the expected -1 has to be written by the lookup itself.
                int start = 0;
                int end = 0;
                QCOMPARE(lookUp(field, lookup, outside, kind, &start, &end), QString());
                QCOMPARE(std::pair(start, end), std::pair(-1, -1));
            }
        }
    }
}

void TestAccessibility::textIsOneAttributeRun_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("a path") << QStringLiteral("/home/someone/in.wav");
    QTest::newRow("empty") << QString();
}

// A reader reads a field run by run; a run that ends where it starts made it
// stop a character short of the end.
void TestAccessibility::textIsOneAttributeRun()
{
    QFETCH(QString, text);
    TForm1 form;
    form.Edit1->setText(text);
    QAccessibleTextInterface *field = accessible(form.Edit1)->textInterface();
    // The start, the middle and the end, which are 0, 10 and 20 for the 20 characters of the path.
    // For the empty text all three are 0, and the run is 0 to 0.
    for (int offset : {0, int(text.size()) / 2, int(text.size())}) {
        int start = -1;
        int end = -1;
        QCOMPARE(field->attributes(offset, &start, &end), QString());
        QCOMPARE(std::pair(start, end), std::pair(0, int(text.size())));
    }
}

void TestAccessibility::everyLineEditIsOneAttributeRun_data()
{
    QTest::addColumn<QString>("where");
    QTest::newRow("the path fields") << "window";
    QTest::newRow("the Open dialog") << "Open dialog";
    QTest::newRow("the Save dialog") << "Save dialog";
}

// Qt's own line edits too, such as the name field of a file dialog, which a
// reader otherwise reads a character short ("short.wa").
void TestAccessibility::everyLineEditIsOneAttributeRun()
{
    QFETCH(QString, where);
    TForm1 form;
    QVERIFY(showWindow(form));
    const QString text = QStringLiteral("/home/someone/short.wav");
    // Faults are gathered and checked at the end, because a QVERIFY inside the lambda would leave
    // only the lambda. This way a dialog is still rejected when one of its fields fails.
    QStringList faults;
    // Counts the line edits examined, so that a search that finds none fails instead of passing
    // unnoticed.
    int fields = 0;
    const auto check = [&](QWidget *within) {
        const auto edits = within->findChildren<QLineEdit *>();
        for (QLineEdit *edit : edits) {
            ++fields;
            edit->setText(text);
            QAccessibleTextInterface *reading = accessible(edit)->textInterface();
            if (!reading) {
                faults << edit->objectName() + QStringLiteral(" has no text interface");
                continue;
            }
            const int length = reading->characterCount();
            // With 23 characters the offsets are 0, 11 and 23, and each must report the run 0 to
            // 23. A run ending at 22 would be recorded as a fault.
            for (int offset : {0, length / 2, length}) {
                int start = -1;
                int end = -1;
                reading->attributes(offset, &start, &end);
                if (start != 0 || end != length || length != text.size())
                    faults << QStringLiteral("%1 at %2: %3 to %4 of %5")
                                  .arg(edit->objectName())
                                  .arg(offset)
                                  .arg(start)
                                  .arg(end)
                                  .arg(length);
            }
        }
    };
    if (where == QLatin1String("window")) {
        check(&form);
    } else {
        // Set up before the click, since the dialog is modal and has to be answered while it is
        // open. Rejecting it ends the dialog with no path chosen.
        const auto answer = whenModal<QFileDialog>([&](QFileDialog *dialog) {
            check(dialog);
            dialog->reject();
        });
        where == QLatin1String("Open dialog") ? form.Edit1Click() : form.Edit2Click();
    }
    QVERIFY(fields > 0);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
}

void TestAccessibility::chosenPathIsAnnounced_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("said"); // empty: nothing
    const QString chosen = m_notAStartDirectory.filePath(QStringLiteral("ring.wav"));
    const QString input = m_notAStartDirectory.filePath(QStringLiteral("voice.wav"));
    QTest::newRow("an input chosen") << "Open dialog"
                                     << "Input: " + input;
    QTest::newRow("an output chosen") << "Save dialog"
                                      << "Output: " + chosen;
    // An output equal to the input is not kept, so what gets announced is that the field is empty,
    // not the path that was typed.
    QTest::newRow("the input chosen as output") << "Save dialog, the input"
                                                << "Output: empty";
    QTest::newRow("the input as output at Convert") << "Convert"
                                                    << "Output: empty";
    QTest::newRow("a dialog cancelled") << "Save dialog, cancelled"
                                        << "";
}

// After a dialog the focus comes back to where it was, which may not be the
// field; what the field holds now is said once all the same.
void TestAccessibility::chosenPathIsAnnounced()
{
    QFETCH(QString, how);
    QFETCH(QString, said);
    const QString input = m_notAStartDirectory.filePath(QStringLiteral("voice.wav"));
    const QString chosen = m_notAStartDirectory.filePath(QStringLiteral("ring.wav"));
    // The input has to exist before the Open dialog is asked to accept its path.
    QVERIFY(writeFile(input, "RIFF"));
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs Qt's bridge to screen readers, which runs on X");
    QTRY_VERIFY(QAccessible::isActive());
    // Created before the form, so anything announced while the form is built and shown is
    // collected as well and would spoil the exact comparison at the end.
    const AnnouncementSpy spy;
    TForm1 form;
    // This change is made by code and not by a dialog, and it must stay silent: the final
    // comparison leaves room for one message at most.
    form.Edit1->setText(input);
    QVERIFY(showWindow(form));
    // On an X server without a window manager the window asks itself.
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));

    // Must be ready before the click. Its shown flag later tells whether a message box came up.
    const auto box = confirmNextBox();
    const auto answer = whenModal<QFileDialog>([&](QFileDialog *dialog) {
        if (how.endsWith(QLatin1String("cancelled"))) {
            dialog->reject();
            return;
        }
        // This is the object name that Qt's own file dialog gives its name field; a platform's
        // native dialog has no such child.
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        // Only the row whose text is exactly "Save dialog" types ring.wav. "Open dialog" and "Save
        // dialog, the input" both type voice.wav.
        name->setText(how == QLatin1String("Save dialog") ? chosen : input);
        QTest::keyClick(name, Qt::Key_Return);
    });
    if (how == QLatin1String("Convert")) {
        // Puts the input's path into the output field without a dialog, so that the clash is first
        // met when Convert is pressed.
        form.Edit2->setText(input);
        form.Button1Click();
    } else if (how.startsWith(QLatin1String("Open dialog"))) {
        form.Edit1Click();
    } else {
        form.Edit2Click();
    }
    // A box is expected in exactly the two rows where the output was the input, and in none of the
    // others.
    QCOMPARE(box->shown, said == QLatin1String("Output: empty"));
    if (said.isEmpty()) {
        // Delivers events still waiting, so that a late announcement after a cancelled dialog
        // would be noticed.
        QCoreApplication::processEvents();
        QCOMPARE(spy.said(), QStringList());
        return;
    }
    QTRY_VERIFY(!spy.said().isEmpty());
    // One more pass after the first message, so that a repeated one is collected too and makes the
    // list longer than the single expected entry.
    QCoreApplication::processEvents();
    QCOMPARE(spy.said(), QStringList{said});
}

// A path comes only from its dialog, whatever an assistive tool asks.
void TestAccessibility::toolsCannotWriteIntoPathFields()
{
    TForm1 form;
    QVERIFY(showWindow(form));
    const QString path = QStringLiteral("/music/song.wav");
    for (TEdit *field : {form.Edit1, form.Edit2}) {
        field->setText(path);
        QAccessibleInterface *interface = accessible(field);
        // There are two ways for a tool to write: the editable text interface, which must not be
        // offered, and setText() on the plain interface, which must leave the path as it was.
        QVERIFY(!interface->editableTextInterface());
        interface->setText(QAccessible::Value, QStringLiteral("/elsewhere/other.wav"));
        QCOMPARE(field->text(), path);
    }
}

void TestAccessibility::actionsDoWhatClicksDo_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("opens"); // empty: no press action at all
    QTest::addColumn<QStringList>("keys");

    QTest::newRow("input field") << "Edit1"
                                 << "Open dialog" << QStringList{"Ctrl+O"};
    QTest::newRow("output field") << "Edit2"
                                  << "Save dialog" << QStringList{"Ctrl+S"};
    QTest::newRow("input label") << "Label2"
                                 << "Open dialog" << QStringList{"Ctrl+O"};
    QTest::newRow("output label") << "Label3"
                                  << "Save dialog" << QStringList{"Ctrl+S"};
    QTest::newRow("info label") << "Label4"
                                << "Info box" << QStringList{"F1"};
    // An empty second column marks a control with no press action; the test then returns before it
    // reaches the keys.
    QTest::newRow("heading") << "Label1" << QString() << QStringList{};
}

// The press action is the click, and it names the key that does the same.
void TestAccessibility::actionsDoWhatClicksDo()
{
    QFETCH(QString, name);
    QFETCH(QString, opens);
    QFETCH(QStringList, keys);
    const ChosenPaths paths;
    TForm1 form;
    paths.fill(form);
    QVERIFY(showWindow(form));
    QWidget *control = form.findChild<QWidget *>(name);
    QVERIFY(control);
    QAccessibleActionInterface *actions = accessible(control)->actionInterface();
    // The heading needs an action interface as well; what it lacks is the press action in its list
    // of names.
    QVERIFY(actions);
    const QString press = QAccessibleActionInterface::pressAction();
    if (opens.isEmpty()) {
        QVERIFY(!actions->actionNames().contains(press));
        return;
    }
    // The press action has to come first in the list. value(0) gives an empty string for an empty
    // list, so that case fails the comparison instead of reading out of range.
    QCOMPARE(actions->actionNames().value(0), press);
    QCOMPARE(actions->keyBindingsForAction(press), keys);

    const auto watch = closeNextDialog();
    actions->doAction(press);
    // Waits for the dialog's name, as the action may return before the dialog has opened.
    QTRY_COMPARE(*watch.opened, opens);
    paths.checkKeptIn(form);
}

void TestAccessibility::disabledControlsOfferNoAction()
{
    TForm1 form;
    QVERIFY(showWindow(form));
    const QString press = QAccessibleActionInterface::pressAction();
    const auto watch = closeNextDialog();
    // The casts give the fields and the label one common type, which the braced list needs in
    // order to be looped over.
    for (QWidget *control : {static_cast<QWidget *>(form.Edit1), static_cast<QWidget *>(form.Edit2),
                             static_cast<QWidget *>(form.Label4)}) {
        control->setEnabled(false);
        QAccessibleActionInterface *actions = accessible(control)->actionInterface();
        QVERIFY(actions->actionNames().isEmpty());
        // Called although no action is listed, because a tool may still ask for one by name; a
        // disabled control must ignore it.
        actions->doAction(press);
    }
    // Lets a dialog that was merely put off come up before the check that none was opened.
    QCoreApplication::processEvents();
    QCOMPARE(*watch.opened, QString());
}

void TestAccessibility::ratesTakeAllFourArrows_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<QString>("to");

    QTest::newRow("Left from 16 kHz") << "RadioButton2" << Qt::Key_Left << "RadioButton1";
    QTest::newRow("Up from 16 kHz") << "RadioButton2" << Qt::Key_Up << "RadioButton1";
    QTest::newRow("Right from 8 kHz") << "RadioButton1" << Qt::Key_Right << "RadioButton2";
    QTest::newRow("Down from 8 kHz") << "RadioButton1" << Qt::Key_Down << "RadioButton2";
    // The arrows stop at either end and do not wrap: Up on the first rate and Down on the last
    // leave both focus and choice where they are.
    QTest::newRow("Up on 8 kHz, the first") << "RadioButton1" << Qt::Key_Up << "RadioButton1";
    QTest::newRow("Down on 16 kHz, the last") << "RadioButton2" << Qt::Key_Down << "RadioButton2";
}

// An arrow moves to the other rate and checks it, as the old class library's
// radio buttons do with all four.
void TestAccessibility::ratesTakeAllFourArrows()
{
    QFETCH(QString, from);
    QFETCH(Qt::Key, key);
    QFETCH(QString, to);
    TForm1 form;
    // The window must be active, not just visible, for a button in it to get the keyboard focus.
    QVERIFY(showActiveWindow(form));
    auto *start = form.findChild<TRadioButton *>(from);
    auto *target = form.findChild<TRadioButton *>(to);
    QVERIFY(start && target);
    // click() checks the button but does not move the focus to it, hence the separate setFocus().
    // The key is sent once the focus has arrived.
    start->click();
    start->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), start);

    QTest::keyClick(start, key);
    QCOMPARE(QApplication::focusWidget(), target);
    QVERIFY(target->isChecked());
    // Adds the two flags as numbers: 1 means that exactly one rate is checked, so the button left
    // behind has lost its mark.
    QCOMPARE(form.RadioButton1->isChecked() + form.RadioButton2->isChecked(), 1);
}

// The .moc file is included below because the Q_OBJECT class is defined in this source file, and
// the generated code needs to see that definition first.
WAVORIA_TEST_MAIN(TestAccessibility)

#include "tst_Accessibility.moc"
