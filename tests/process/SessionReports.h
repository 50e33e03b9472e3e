/*
 * Reads back the reports table a service filled and turns each row into one space-separated
 * string, in id order, so tests can compare whole rows. It opens the database read-only and
 * returns an empty list when that fails.
 */
#pragma once
// The session reports a twservice stored in its SQLite database.
#include <sqlite3.h>

#include <string>
#include <vector>

namespace twtest {

// The reports a service stored: "function session-parameter-2 package type value" per row.
inline std::vector<std::string> Reports(const std::string& database) {
    std::vector<std::string> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return rows;
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT function, package, type, value, parameters FROM reports ORDER BY id",
                       -1, &statement, nullptr);
    while (statement && sqlite3_step(statement) == SQLITE_ROW) {
        std::string row;
        // Each of the first four columns is followed by one space, and a NULL column counts as
        // empty.
        for (int i = 0; i < 4; ++i) {
            const unsigned char* text = sqlite3_column_text(statement, i);
            row += std::string(text ? reinterpret_cast<const char*>(text) : "") + " ";
        }
        std::string parameters = reinterpret_cast<const char*>(sqlite3_column_text(statement, 4));
        // Only TWWS1 rows get their p2 and p5 parameter lines added; "TWWS1" with three empty
        // columns gives "TWWS1    p2=CMD p5=VB-4120".
        if (row.rfind("TWWS1", 0) == 0) {
            size_t p2 = parameters.find("p2="), p5 = parameters.find("p5=");
            row += parameters.substr(p2, parameters.find('\n', p2) - p2) + " " +
                   parameters.substr(p5, parameters.find('\n', p5) - p5);
        }
        rows.push_back(row);
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

}  // namespace twtest
