#pragma once

#include <QDialog>

class QLineEdit;
class QTableWidget;
class TDM;

namespace maintain {

// The change journal, newest line first, with a search over every column: the lines holding
// the text typed, in any letter case.
class TFormJournal : public QDialog {
    Q_OBJECT
public:
    // At most this many lines are shown, the newest ones that match.
    static constexpr int kShownLines = 2000;

    explicit TFormJournal(TDM& dm, QWidget* parent = nullptr);
    void reload();

private:
    TDM& dm_;
    QLineEdit* edSearch_ = nullptr;
    QTableWidget* gridJournal_ = nullptr;
};

}  // namespace maintain
