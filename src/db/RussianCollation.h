#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <string>
#include <string_view>

struct sqlite3;
struct UCollator;

namespace db {

// Name under which the Russian case-insensitive collation is registered on every connection.
inline constexpr const char* kRussianCollation = "RUSSIAN_CI";

// ICU collator for the Russian locale that ignores letter case (secondary strength):
// "Реле" equals "РЕЛЕ", while "е" and "ё" stay different.
class RussianCollator {
public:
    RussianCollator();
    ~RussianCollator();
    RussianCollator(const RussianCollator&) = delete;
    RussianCollator& operator=(const RussianCollator&) = delete;

    int compareUtf8(const char* a, int lengthA, const char* b, int lengthB) const;
    int compare(const QString& a, const QString& b) const;
    // ICU's sort key: two texts are equal for the collation exactly when their keys are.
    QByteArray sortKey(const QString& text) const;

    // ICU's version of the collation rules, packed into 32 bits (stored in each table file).
    static quint32 version();

private:
    UCollator* collator_ = nullptr;
};

// Lower and upper case by the Russian rules of ICU.
QString russianLower(const QString& text);
// The same into `result`, whose buffer is reused: for walks over many values.
void russianLower(const QString& text, QString& result);
QString russianUpper(const QString& text);
// Lower case of UTF-8 text into `result` for Latin and basic Cyrillic letters, as
// russianLower does them; false, with `result` undefined, when the text holds any other
// character beyond ASCII. Lets a walk match stored text without decoding it.
bool russianLowerUtf8(std::string_view text, std::string& result);

// Registers the collation and the Russian lower()/upper() functions on a connection.
// The collator is owned by the connection and freed when it closes.
void registerRussianText(sqlite3* handle);

}  // namespace db
