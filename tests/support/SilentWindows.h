#pragma once

#include <QString>
#include <functional>

#include "browse/MarkHost.h"
#include "catalogue/TDM.h"
#include "groups/GroupHost.h"
#include "reports/Report1Builder.h"
#include "seams/ProgressDisplay.h"
#include "support/StubClient.h"

// Every window side of the writing commands at once, silent: the main window, the group window,
// the report parameters (report 1 grouped, with kits) and the progress display, which clears
// the stop flag as the progress window does. `onProgressText` sees each progress text.
class SilentWindows : public StubClient,
                      public browse::MarkHost,
                      public groups::GroupHost,
                      public reports::Report1Host,
                      public ProgressDisplay {
public:
    TDM* dm = nullptr;
    int marked = 0;
    int selected = 0;
    bool changed = false;
    std::function<void(const QString&)> onProgressText;

    int MarkedCount() const override { return marked; }
    void setMarkedCount(int count) override { marked = count; }
    void ShowMarkedCount() override {}
    void setMainWindowEnabled(bool) override {}
    int SelectedGroupCount() const override { return selected; }
    void setSelectedGroupCount(int count) override { selected = count; }
    void ShowSelectedGroupCount() override {}
    bool GroupsChanged() const override { return changed; }
    void setGroupsChanged(bool value) override { changed = value; }
    void setItemGridAttached(bool) override {}
    reports::Report1Options askReport1Options() override { return {true, true}; }
    void StartProgress(const QString& text, bool) override {
        dm->StopRequested = false;
        SetProgressText(text);
    }
    void SetProgressText(const QString& text) override {
        if (onProgressText) {
            onProgressText(text);
        }
    }
    void EndProgress() override { dm->StopRequested = false; }
};
