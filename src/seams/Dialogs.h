#pragma once

#include <QString>
#include <optional>

class QPrinter;
class QWidget;

// Every message box, confirmation, input box, folder chooser, modal showing of a window and beep
// of the program goes through this interface. The program installs the Qt implementation; tests
// install a scripted one that answers in turn and records each text.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    virtual void error(const QString& text) = 0;
    virtual void notice(const QString& text) = 0;
    // A notice with OK and one more button captioned `choice`: true when that was pressed.
    // By default a plain notice.
    virtual bool noticeWithChoice(const QString& text, const QString& choice);
    // A question with OK and Cancel: true for OK.
    virtual bool confirm(const QString& text) = 0;
    // The standard input box: the entered text, or nothing when cancelled. `maxLength` limits
    // the edit (0: no limit).
    virtual std::optional<QString> input(const QString& caption, const QString& prompt,
                                         const QString& initial, int maxLength = 0) = 0;
    // A folder chooser: the chosen folder, or an empty text when cancelled.
    virtual QString chooseFolder(const QString& caption, const QString& start) = 0;
    // File choosers: the chosen file, or an empty text when cancelled. `filter` as Qt's file
    // dialogs take it ("Документы PDF (*.pdf)"). By default cancelled.
    virtual QString saveFileName(const QString& caption, const QString& start,
                                 const QString& filter);
    virtual QString openFileName(const QString& caption, const QString& start,
                                 const QString& filter);
    // The system's print and page setup dialogs over `printer`: true when accepted, with the
    // choices made in `printer`. By default cancelled.
    virtual bool choosePrinter(QPrinter& printer);
    virtual bool pageSetup(QPrinter& printer);
    // Shows a window modally and returns its result code.
    virtual int showModal(QWidget* window) = 0;
    virtual void beep() = 0;

    static Dialogs& instance();
    // Installs the implementation in use (not owned); nullptr restores the fallback.
    static void install(Dialogs* dialogs);
};
