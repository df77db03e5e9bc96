/*
 * Installs two translators owned by the application: a small built-in table and, when its file is
 * found, Qt's qtbase translation in front of it. A text missing from the file falls through to the
 * table, and one missing from both stays as in the source.
 */
#include "app/QtTranslations.h"

#include <QCoreApplication>
#include <QHash>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {

// The Russian texts qtbase_ru lacks: what the file dialogs show as the kind of an entry.
class MissingQtTexts : public QTranslator {
public:
    using QTranslator::QTranslator;

    QString translate(const char* context, const char* source, const char*, int) const override {
        // A null string means "not translated here", which leaves other contexts untouched.
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0) {
            return {};
        }
        static const QHash<QByteArray, QString> texts = {
            {"Drive", QStringLiteral("Диск")},        {"Folder", QStringLiteral("Папка")},
            {"File Folder", QStringLiteral("Папка")}, {"Shortcut", QStringLiteral("Ярлык")},
            {"Alias", QStringLiteral("Ярлык")},       {"Unknown", QStringLiteral("Неизвестно")}};
        return texts.value(QByteArray(source));
    }
    // A QTranslator that has loaded no file counts as empty, and installTranslator() reports an
    // empty one as failed.
    bool isEmpty() const override { return false; }
};

}  // namespace

QStringList loadQtTranslations(QCoreApplication& app) {
    // Asked last: translators installed later are asked first.
    QCoreApplication::installTranslator(new MissingQtTexts(&app));
    QStringList loaded;
    auto* qtbase = new QTranslator(&app);
    if (qtbase->load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(qtbase);
        loaded << qtbase->filePath();
    }
    return loaded;
}
