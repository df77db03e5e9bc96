#pragma once

#include <QString>

// Where the help window finds a help file: the HTML document installed beside the program.
//
// A help file is asked for by name without a folder ("Tarvix.hlp"); its document is the folder
// docs/help/<name without extension> beside the executable. A topic is the page <topic>.html in
// that folder, and the page index.html is the document's contents.
class HelpLocation {
public:
    HelpLocation(const QString& programFolder, const QString& helpFile);

    const QString& helpFile() const { return helpFile_; }
    // The document's folder.
    QString folder() const;
    // The page of `topic`, or an empty text when `topic` is no topic name (letters, digits and
    // '_' only, so that no name leads out of the folder).
    QString topicPage(const QString& topic) const;
    QString contentsPage() const;
    // Whether the document is installed at all (its folder with its contents page).
    bool documentInstalled() const;

    // The help window's messages.
    QString missingDocumentText(const QString& topic) const;
    QString missingTopicText(const QString& topic) const;

private:
    QString programFolder_;
    QString helpFile_;
};
