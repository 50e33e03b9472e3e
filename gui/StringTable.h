#pragma once
// The window's texts in the interface language, from the string tables among the program's
// resources (one file per language, keyed by the text's number).
#include <QtCore/QString>
#include <map>
#include <string>

class CStringTable {
public:
    // Chooses the table for a language name ("German", "French", "Italian", "Spanish"; anything
    // else is English) and loads it. Answers the table's language number.
    static int SetLanguage(const std::string& sLanguageName);
    static int LanguageId();
    // The text with the number `id`; empty when the table has none.
    static QString Text(int id);
    static std::string TextUtf8(int id);
    // The text with the number `id` used as a printf format for the arguments.
    static QString Format(int id, ...);

    // The texts of one table resource (tests compare the languages).
    static std::map<int, QString> Load(int languageId);
    static int LanguageIdFor(const std::string& sLanguageName);
};
