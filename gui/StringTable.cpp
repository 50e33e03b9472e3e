/*
 * Holds one process-wide table of UI texts by number, loaded from a resource file per language and
 * guarded by a mutex, so calls from several threads see a consistent table. If SetLanguage has not
 * run, the first Text call loads the default language. SetLanguage replaces the table. Numbers
 * that are not in the table give an empty string.
 */
#include "StringTable.h"

#include <QtCore/QFile>
#include <QtCore/QStringList>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <vector>

namespace {

struct Table {
    std::mutex lock;
    // Used until SetLanguage picks another language.
    int languageId = 1033;
    std::map<int, QString> texts;
    bool loaded = false;
};

Table& TheTable() {
    // A function-local static, created on first use; C++ makes that creation thread-safe.
    static Table table;
    return table;
}

// "\t", "\r", "\n" and "\\" in the file stand for their characters.
QString Unescape(const QString& text) {
    // Example: the file text a\tb becomes "a", a tab, "b"; an unknown pair such as \x, and a lone
    // final backslash, are kept as written.
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        QChar c = text[i];
        if (c == u'\\' && i + 1 < text.size()) {
            QChar next = text[i + 1];
            if (next == u't' || next == u'r' || next == u'n' || next == u'\\') {
                out += next == u't' ? u'\t' : next == u'r' ? u'\r' : next == u'n' ? u'\n' : u'\\';
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

}  // namespace

int CStringTable::LanguageIdFor(const std::string& sLanguageName) {
    if (sLanguageName == "German")
        return 1031;
    if (sLanguageName == "French")
        return 1036;
    if (sLanguageName == "Italian")
        return 1040;
    if (sLanguageName == "Spanish")
        return 3082;
    // Any other name, an empty one included, falls back to 1033.
    return 1033;
}

std::map<int, QString> CStringTable::Load(int languageId) {
    std::map<int, QString> texts;
    QFile file(QStringLiteral(":/strings/%1.txt").arg(languageId));
    // Without the file the map stays empty, and every Text call then returns an empty string.
    if (!file.open(QIODevice::ReadOnly))
        return texts;
    // Lines are split on LF and a trailing CR is dropped, so files with either line ending read
    // the same.
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    for (const QString& raw : lines) {
        QString line = raw;
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        qsizetype tab = line.indexOf(u'\t');
        bool ok = false;
        // The id must be a number before a tab at position 1 or later; other lines are skipped,
        // and a repeated id keeps its last text.
        int id = tab > 0 ? line.left(tab).toInt(&ok) : 0;
        if (ok)
            texts[id] = Unescape(line.mid(tab + 1));
    }
    return texts;
}

int CStringTable::SetLanguage(const std::string& sLanguageName) {
    Table& table = TheTable();
    std::lock_guard<std::mutex> guard(table.lock);
    table.languageId = LanguageIdFor(sLanguageName);
    table.texts = Load(table.languageId);
    table.loaded = true;
    return table.languageId;
}

int CStringTable::LanguageId() {
    Table& table = TheTable();
    std::lock_guard<std::mutex> guard(table.lock);
    return table.languageId;
}

QString CStringTable::Text(int id) {
    Table& table = TheTable();
    std::lock_guard<std::mutex> guard(table.lock);
    // Loaded lazily, so texts can be asked for before SetLanguage runs.
    if (!table.loaded) {
        table.texts = Load(table.languageId);
        table.loaded = true;
    }
    auto it = table.texts.find(id);
    return it == table.texts.end() ? QString() : it->second;
}

std::string CStringTable::TextUtf8(int id) {
    return Text(id).toStdString();
}

QString CStringTable::Format(int id, ...) {
    const std::string format = TextUtf8(id);
    va_list args;
    va_start(args, id);
    va_list copy;
    va_copy(copy, args);
    // A first pass on a copy of the argument list measures the length, because a va_list cannot be
    // reused once consumed; the second pass formats into length plus one bytes. A negative length,
    // meaning a format error, gives an empty string.
    int length = std::vsnprintf(nullptr, 0, format.c_str(), copy);
    va_end(copy);
    std::vector<char> buffer(length > 0 ? static_cast<size_t>(length) + 1 : 1, '\0');
    if (length > 0)
        std::vsnprintf(buffer.data(), buffer.size(), format.c_str(), args);
    va_end(args);
    return QString::fromUtf8(buffer.data());
}
