/*
 * Builds the widgets of a search bar, ties them to a RecordSearch and colours the strips they
 * stand in. createSearchControls makes the widgets for a window to lay out; connectSearch needs
 * both them and a finished search. The state they share is the position in the field list: it
 * follows the order of the member's fields, and the settings keep it as a bare number, so
 * reordering those fields changes what a kept choice selects.
 */
#include "browse/SearchControls.h"

#include "seams/Settings.h"
#include "widgets/Icons.h"

namespace {

// The window needs its object name before connectSearch runs: "TFormEditPost" gives
// "Search/TFormEditPost.field", and two windows of one name would share the entry.
QString searchFieldKey(const QObject* window) {
    return QStringLiteral("Search/%1.field").arg(window->objectName());
}

}  // namespace

void paintSilver(QWidget* widget) {
    // A plain child widget does not fill its own background, so without this the Window colour set
    // below would not show.
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, QColor(0xc0, 0xc0, 0xc0));
    keepDisabledTextReadable(palette);
    widget->setPalette(palette);
}

void keepDisabledTextReadable(QPalette& palette) {
    // 3.9:1 on the silver #c0c0c0, still lighter than the black of enabled texts.
    const QColor greyed(0x58, 0x58, 0x58);
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::PlaceholderText}) {
        palette.setColor(QPalette::Disabled, role, greyed);
    }
}

SearchControls createSearchControls(QWidget* strip, const browse::SearchMember& member) {
    SearchControls c;
    c.fieldLabel = new QLabel(member.label, strip);
    c.cbFindField = new QComboBox(strip);
    c.cbFindField->setObjectName(QStringLiteral("cbFindField"));
    c.cbFindField->setAccessibleName(member.label);
    for (const browse::SearchField& field : member.fields) {
        c.cbFindField->addItem(field.entry);
    }
    c.cbFindField->setCurrentIndex(member.initialEntry);
    c.fieldLabel->setBuddy(c.cbFindField);
    c.textLabel = new QLabel(QStringLiteral("Строка поиска"), strip);
    c.edFindText = new QLineEdit(strip);
    c.edFindText->setObjectName(QStringLiteral("edFindText"));
    c.edFindText->setAccessibleName(QStringLiteral("Строка поиска"));
    c.textLabel->setBuddy(c.edFindText);
    c.btnFindDo = new QPushButton(findIcon(), browse::RecordSearch::kFind, strip);
    c.btnFindDo->setObjectName(QStringLiteral("btnFindDo"));
    // In a dialog a push button is auto-default, so Enter in the search text could otherwise click
    // it.
    c.btnFindDo->setAutoDefault(false);
    return c;
}

void connectSearch(QObject* window, browse::RecordSearch& search, QPushButton* btnFindDo,
                   QLineEdit* edFindText, QComboBox* cbFindField) {
    QObject::connect(btnFindDo, &QPushButton::clicked, window, [&search] { search.run(); });
    QObject::connect(edFindText, &QLineEdit::textChanged, window, [&search] { search.restart(); });
    // A different entry starts the search over; picking the one shown changes nothing.
    QObject::connect(cbFindField, &QComboBox::currentIndexChanged, window,
                     [&search] { search.restart(); });
    // The field chosen is kept from run to run; a reset of the settings brings back the entry
    // the bar started with.
    const int initial = cbFindField->currentIndex();
    // The place of this call matters: `initial` is read before it, the restart is already
    // connected, so a differing kept entry restarts the search, and the saving is connected after
    // it, so restoring writes nothing back.
    cbFindField->setCurrentIndex(rememberedSearchField(window, *cbFindField, initial));
    QObject::connect(cbFindField, &QComboBox::currentIndexChanged, window,
                     [window](int index) { Settings::setValue(searchFieldKey(window), index); });
    Settings::whenCleared(cbFindField,
                          [cbFindField, initial] { cbFindField->setCurrentIndex(initial); });
}

int rememberedSearchField(const QObject* window, const QComboBox& cbFindField, int fallback) {
    // The bounds passed are the valid positions of the list: with two entries, 0 to 1.
    return Settings::intValue(searchFieldKey(window), fallback, 0, cbFindField.count() - 1);
}
