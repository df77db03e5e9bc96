#pragma once

#include "catalogue/DataModuleClient.h"

// The windows' side of the data module for tests that do not watch it: it holds the group keys
// and the supplier filter and takes every value it is given silently. Tests override the calls
// they record.
class StubClient : public DataModuleClient {
public:
    QString keys;
    bool filterOn = false;
    int filterCode = 0;

    QString SelectedGroupKeys() const override { return keys; }
    void setSelectedGroupKeys(const QString& value) override { keys = value; }
    void setSelectedGroupCount(int) override {}
    void ShowSelectedGroupCount() override {}
    void setGroupPositionText(const QString&) override {}
    bool SupplierFilterOn() const override { return filterOn; }
    int FilterSupplierCode() const override { return filterCode; }
    void setMarkedCount(int) override {}
    void ShowMarkedCount() override {}
    void setRecordCountText(const QString&) override {}
    void SelectStartSearchField() override {}
    void RefreshItemCursor() override {}
    void SetProgressText(const QString&) override {}
};
