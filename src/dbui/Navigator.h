#pragma once

#include <QPointer>
#include <QToolButton>
#include <QVariantList>
#include <QWidget>
#include <optional>

#include "db/Dataset.h"

namespace dbui {

// A record navigator over a dataset: buttons that move its cursor. Held buttons repeat after
// 500 ms, every 100 ms. Buttons that cannot move (first and prior at the first record, ...) are
// disabled; all are disabled while the dataset is closed or empty.
class Navigator : public QWidget {
    Q_OBJECT
public:
    enum Button {
        First,
        Back10,
        Prior,
        Next,
        Forward10,
        Last,
        SetBookmark,  // remembers the current record
        GotoBookmark  // returns to the remembered record
    };

    explicit Navigator(db::Dataset* dataset, QWidget* parent = nullptr);

    // Binds the navigator to another dataset (or none); the bookmark is forgotten.
    void setDataset(db::Dataset* dataset);
    db::Dataset* dataset() const { return dataset_; }

    // Shows exactly the given buttons, in the order of the enum.
    void setVisibleButtons(const QList<Button>& buttons);
    // The six buttons that move the cursor, without the bookmark buttons.
    static QList<Button> movementButtons() { return {First, Back10, Prior, Next, Forward10, Last}; }
    QToolButton* button(Button which) const;

private:
    void press(Button which);
    void updateStates();
    void gotoBookmark();
    QVariantList keyAt(int row) const;

    QPointer<db::Dataset> dataset_;
    QList<QToolButton*> buttons_;
    std::optional<qint64> bookmark_;  // row id of the remembered record
    QVariantList bookmarkKey_;        // the record's key, which a renumbered row id would not match
};

}  // namespace dbui
