#pragma once

#include <QString>

#include "seams/ProgressDisplay.h"

class TDM;

namespace browse {

// The main window's side of the supplier filter: the filter state it owns, its check box, the
// label under it, the menu entry's tick and the modal showing of the supplier list.
class SupplierFilterHost {
public:
    virtual ~SupplierFilterHost() = default;
    // SupplierFilterOn and FilterSupplierCode, read by the item filter.
    virtual bool SupplierFilterOn() const = 0;
    virtual int FilterSupplierCode() const = 0;
    virtual void setSupplierFilter(bool on, int code) = 0;
    virtual bool filterBoxTicked() const = 0;
    // Sets the check box without running its click handler.
    virtual void setFilterBoxTicked(bool ticked) = 0;
    // The label edFilter under the check box.
    virtual QString filterLabel() const = 0;
    virtual void setFilterLabel(const QString& text) = 0;
    virtual void setFilterMenuTicked(bool ticked) = 0;
    // Shows the supplier list in browse mode, modally, until it is closed in any way: the list
    // has no cancel.
    virtual void showSupplierList() = 0;
};

// AFilterOnPost and AClearFilter of the main window over the data module's supplier table tPost
// and item table tM. None of them throws: a failure goes to the default handling after the
// progress display has ended and the item table's views have resumed; the filter, the check box,
// the label and the menu tick are then as they were before the command.
class SupplierFilter {
public:
    static const QString kWaitText;  // "Ждите..."

    SupplierFilter(TDM& dm, SupplierFilterHost& host, ProgressDisplay& progress);

    // The check box changed its state (by the user or the program).
    void FilterBoxChanged();
    // Shows the supplier list and filters the items by the supplier current when it closes.
    void AFilterOnPost();
    // Removes the filter.
    void AClearFilter();
    // Orders tPost by the field of a clicked title; the current supplier stays current.
    void SortByTitle(const QString& field);
    // Whether the title of `field` carries the sort marker: its name equals the ordering text.
    bool showsSortMarker(const QString& field) const;

    bool isRunning() const { return running_; }

private:
    void filterOn();
    void clearFilter();
    void sortBy(const QString& field);
    // Sets the filter, reopens tM and shows the result; restores the former state on a failure.
    void apply(bool on, int code, const QString& label);

    TDM& dm_;
    SupplierFilterHost& host_;
    ProgressDisplay& progress_;
    bool running_ = false;
};

}  // namespace browse
