#pragma once
// The administrator's report of one run as JSON: the run, the machine, the catalog, what was
// offered and what was installed, and the run's result. Its form is docs/report.schema.json.
#include <future>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

class CTarnwell;

// The facts of the run that the engine does not hold.
struct RunFacts {
    std::string start, end;  // local time, "YYYY-MM-DDTHH:MM:SS"
    double durationSeconds = 0;
    std::string mode;                    // "list", "install", ...
    bool web = false;                    // the catalog and files came from the web service
    std::vector<std::string> arguments;  // as given, secrets masked
    int exitCode = 0;
    std::string exitText;
};

// The report's form; a reader checks it before anything else.
constexpr int kRunReportSchemaVersion = 1;

// What the first scan of the run offered, and the catalog it read. Taken right after that scan,
// since the installation's rescans offer only what is left.
struct ScanFindings {
    bool taken = false;
    nlohmann::ordered_json packages, bios;
    std::string catalogPath;
    std::future<std::string> catalogMd5;  // hashed beside the rest of the run
};
ScanFindings TakeScanFindings(CTarnwell& engine, bool web);

// The report; `findings` is what TakeScanFindings took (not taken when the run did not scan).
// Call it before the engine lets go of its lists.
nlohmann::ordered_json BuildRunReport(CTarnwell& engine, const RunFacts& facts,
                                      ScanFindings findings);

// Writes the report whole or not at all (a reader never sees a part); false with the reason.
bool WriteRunReport(const std::string& path, const nlohmann::ordered_json& report,
                    std::string* problem);
