#pragma once

#include <QByteArray>

// A SQLite VFS laid over the platform's own ("unix") and registered as the default, so that
// every connection opened afterwards goes through it. It counts the calls that reach the files
// and, when armed, kills the process before one of them or makes writes fail from one of them
// on: the crash and the full disk of the tests, with no hook in the program.
namespace faultvfs {

// The calls counted, one letter each in the call log.
enum class Call : char {
    Open = 'o',
    Delete = 'd',
    Access = 'a',
    Read = 'r',
    Write = 'w',
    Truncate = 't',
    Sync = 's',
    FileSize = 'f',
    Lock = 'l',
    Unlock = 'u',
    CheckLock = 'c',
};

// Registers the VFS as the default one; later calls do nothing.
void install();

// Starts counting from zero with an empty log; calls before it are not counted.
void startCounting();
void stopCounting();
int callCount();
// One letter per counted call (Call), in order; a call on a journal file is in upper case.
QByteArray callLog();

// Before counted call `n` (from 1) the process kills itself with SIGKILL; 0 disarms.
void killBefore(int n);
// From counted call `n` on, every write that makes a file longer fails with `code`
// (SQLITE_FULL: the disk is full); 0 disarms.
void failWritesFrom(int n, int code);
// While counting, the first `good` writes that make a file longer go through and every later
// one fails with `code`: a disk that fills up in the middle of an operation; -1 disarms.
void failWritesAfter(int good, int code);
// Writes that failed so far.
int failedWrites();

// Whether a log letter is a call that changes what is on disk.
bool changesDisk(char letter);

}  // namespace faultvfs
