#pragma once

#include <QHash>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <memory>

namespace importing {

// Private copies of the six catalogue files of an import source, each with the WAL or journal
// found beside it, in a temporary folder that goes with the object. The source folder is only
// read, so any readable folder imports (read-only media, a WAL source, a journal left by a
// crash) and none is changed. Every copy is settled (its WAL written in, its journal rolled
// back) so that it opens read-only.
class SourceCopies {
public:
    // Called between blocks of a copy; returns true when the user asked to stop.
    using Tick = std::function<bool()>;

    // Copies the files of `folder`; throws ImportStopped when `tick` asks to stop.
    SourceCopies(const QString& folder, const Tick& tick);

    // The copy of `fileName` ("Main.dat").
    QString copyOf(const QString& fileName) const;
    // The original of `fileName`, for messages.
    QString originalOf(const QString& fileName) const;

    // The bytes that copying `folder` takes: the six files and their companions.
    static qint64 sizeOf(const QString& folder);

private:
    void copyFile(const QString& from, const QString& to, const Tick& tick) const;

    QString folder_;
    std::unique_ptr<QTemporaryDir> dir_;
};

}  // namespace importing
