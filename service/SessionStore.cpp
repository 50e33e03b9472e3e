/*
 * Keeps each session report the service receives as one row in an SQLite `reports` table. Open
 * must succeed before Add stores anything; the destructor closes the handle.
 */
#include "SessionStore.h"

#include <sqlite3.h>

namespace twservice {

SessionStore::~SessionStore() {
    if (m_db)
        sqlite3_close(m_db);
}

bool SessionStore::Open(const std::string& path, std::string* problem) {
    // SQLite may hand back a handle even when opening fails, so the message is read from m_db and
    // the destructor still closes it.
    if (sqlite3_open(path.c_str(), &m_db) != SQLITE_OK) {
        *problem = "cannot open " + path + ": " + sqlite3_errmsg(m_db);
        return false;
    }
    const char* schema =
        "CREATE TABLE IF NOT EXISTS reports ("
        " id INTEGER PRIMARY KEY,"
        " received TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,"
        " function TEXT NOT NULL,"   // TWWS1 session start, TWWS2 package status
        " session TEXT,"             // p1 of both
        " package TEXT,"             // TWWS2: p2
        " type TEXT,"                // TWWS2: p3 (ds, df, if)
        " value TEXT,"               // TWWS2: p4
        " parameters TEXT NOT NULL"  // every parameter, one name=value per line
        ");";
    char* error = nullptr;
    if (sqlite3_exec(m_db, schema, nullptr, nullptr, &error) != SQLITE_OK) {
        *problem = error ? error : "cannot create the reports table";
        // The error text belongs to SQLite and is freed once copied into `problem`.
        sqlite3_free(error);
        return false;
    }
    return true;
}

bool SessionStore::Add(const std::string& function,
                       const std::map<std::string, std::string>& parameters) {
    // The lock makes concurrent request handlers add rows one at a time on the shared connection.
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_db)
        return false;
    auto get = [&](const char* name) {
        auto it = parameters.find(name);
        return it == parameters.end() ? std::string() : it->second;
    };
    // std::map iterates in name order, so {p2:"x", p1:"s"} is stored as "p1=s\np2=x\n". A missing
    // p1 leaves `session` as an empty string, not NULL.
    std::string all;
    for (const auto& [name, value] : parameters)
        all += name + "=" + value + "\n";
    // Only TWWS2 fills package, type and value; every other function leaves them empty.
    const bool status = function == "TWWS2";
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(m_db,
                           "INSERT INTO reports (function, session, package, type, value, "
                           "parameters) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                           -1, &statement, nullptr) != SQLITE_OK) {
        return false;
    }
    const std::string values[] = {function,
                                  get("p1"),
                                  status ? get("p2") : std::string(),
                                  status ? get("p3") : std::string(),
                                  status ? get("p4") : std::string(),
                                  all};
    for (int i = 0; i < 6; ++i)
        sqlite3_bind_text(statement, i + 1, values[i].c_str(), -1, SQLITE_TRANSIENT);
    bool ok = sqlite3_step(statement) == SQLITE_DONE;
    // The statement is finalized whether or not the step succeeded.
    sqlite3_finalize(statement);
    return ok;
}

}  // namespace twservice
