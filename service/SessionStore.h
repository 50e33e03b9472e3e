#pragma once
// The session reports the service received, kept in an SQLite database.
#include <map>
#include <mutex>
#include <string>

struct sqlite3;

namespace twservice {

class SessionStore {
public:
    SessionStore() = default;
    ~SessionStore();
    // Opens (or creates) the database; ":memory:" keeps the reports for the run only.
    bool Open(const std::string& path, std::string* problem);
    // Stores one report; every value is bound, never spliced into the statement.
    bool Add(const std::string& function, const std::map<std::string, std::string>& parameters);

private:
    sqlite3* m_db = nullptr;
    std::mutex m_lock;
};

}  // namespace twservice
