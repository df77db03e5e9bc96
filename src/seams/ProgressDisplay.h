#pragma once

#include <QString>

// The shared progress display of long operations. Operations call StartProgress, then
// SetProgressText at every step (looking at the data module's StopRequested after it), then
// EndProgress on every way out.
class ProgressDisplay {
public:
    virtual ~ProgressDisplay() = default;
    virtual void StartProgress(const QString& text, bool stopEnabled) = 0;
    virtual void SetProgressText(const QString& text) = 0;
    virtual void EndProgress() = 0;
};
