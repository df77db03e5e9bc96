#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPointer>
#include <QWidget>

#include "db/Dataset.h"

namespace dbui {

// A read-only record view: for each field a label and a box showing the field's display text of
// the dataset's current record. It follows every move, reopen and post of the dataset; boxes are
// empty while the dataset is closed or empty.
class RecordView : public QWidget {
    Q_OBJECT
public:
    struct Item {
        QString field;
        QString label;
        int widthChars = 10;  // width of the box in characters
    };
    enum class Layout {
        Column,  // one field per row, label left of its box
        Flow     // fields across the width, wrapping to the next line
    };

    RecordView(db::Dataset* dataset, const QList<Item>& items, Layout layout,
               QWidget* parent = nullptr);

    // Binds the view to another dataset (or none); every field must exist in it.
    void setDataset(db::Dataset* dataset);
    db::Dataset* dataset() const { return dataset_; }

    // The box and the label of a field (for tests and the screen reader).
    QLineEdit* box(const QString& field) const;
    QLabel* label(const QString& field) const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void build(Layout layout);
    void applyWidths();
    void refresh();
    int indexOf(const QString& field) const;

    QPointer<db::Dataset> dataset_;
    QList<Item> items_;
    Layout layout_;
    QList<QLineEdit*> boxes_;
    QList<QLabel*> labels_;
};

}  // namespace dbui
