#pragma once

#include <QString>

// The values and panes of the windows that the data module reads and writes. The windows
// implement it; the data module knows nothing of widgets.
class DataModuleClient {
public:
    virtual ~DataModuleClient() = default;

    // Group selection window.
    virtual QString SelectedGroupKeys() const = 0;
    virtual void setSelectedGroupKeys(const QString& keys) = 0;
    virtual void setSelectedGroupCount(int count) = 0;
    virtual void ShowSelectedGroupCount() = 0;
    virtual void setGroupPositionText(const QString& text) = 0;

    // Main window.
    virtual bool SupplierFilterOn() const = 0;
    virtual int FilterSupplierCode() const = 0;
    virtual void setMarkedCount(int count) = 0;
    virtual void ShowMarkedCount() = 0;
    virtual void setRecordCountText(const QString& text) = 0;
    virtual void SelectStartSearchField() = 0;
    virtual void RefreshItemCursor() = 0;

    // Progress window.
    virtual void SetProgressText(const QString& text) = 0;
};
