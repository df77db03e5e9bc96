#pragma once

#include <QString>

// The values and panes of the windows that the data module reads and writes. The windows
// implement it; the data module knows nothing of widgets.
class DataModuleClient {
public:
    virtual ~DataModuleClient() = default;

    // Group selection window.
    virtual QString selectedGroupKeys() const = 0;
    virtual void setSelectedGroupKeys(const QString& keys) = 0;
    virtual void setSelectedGroupCount(int count) = 0;
    virtual void showSelectedGroupCount() = 0;
    virtual void setGroupPositionText(const QString& text) = 0;

    // Main window.
    virtual bool supplierFilterOn() const = 0;
    virtual int filterSupplierCode() const = 0;
    virtual void setMarkedCount(int count) = 0;
    virtual void showMarkedCount() = 0;
    virtual void setRecordCountText(const QString& text) = 0;
    virtual void selectFirstSearchField() = 0;
    virtual void refreshItemCursor() = 0;

    // Progress window.
    virtual void setProgressText(const QString& text) = 0;
};
