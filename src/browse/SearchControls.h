#pragma once

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "browse/RecordSearch.h"

// Paints a panel in the silver of the program's strips and bars, its greyed texts readable.
void paintSilver(QWidget* widget);

// Greyed texts (of a window disabled while an operation runs) in a grey dark enough to read on
// the silver, white and light grey backgrounds: a contrast of at least 3:1.
void keepDisabledTextReadable(QPalette& palette);

// The controls of a search bar: the field list with its label, the search text with its label
// and the find button. Each window lays them out in its own strip.
struct SearchControls {
    QLabel* fieldLabel = nullptr;
    QComboBox* cbFindField = nullptr;
    QLabel* textLabel = nullptr;
    QLineEdit* edFindText = nullptr;
    QPushButton* btnFindDo = nullptr;
};

// Creates the controls of `member`'s search bar as children of `strip`.
SearchControls createSearchControls(QWidget* strip, const browse::SearchMember& member);

// Wires a search bar to its search: the button runs it; any change of the text, and a field
// entry other than the one shown, start it over. The field chosen is kept in the settings under
// the window's name and chosen again here.
void connectSearch(QObject* window, browse::RecordSearch& search, QPushButton* btnFindDo,
                   QLineEdit* edFindText, QComboBox* cbFindField);

// The search field the user chose last in `window`'s bar, or `fallback` when none was kept.
int rememberedSearchField(const QObject* window, const QComboBox& cbFindField, int fallback);
