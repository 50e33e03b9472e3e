#pragma once
// The system's task scheduler: tasks in folders, each a program started by its triggers.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/PortApi.h"

namespace tw::port {

struct TW_PORT_API TaskTrigger {
    enum Kind { Time = 1, Daily = 2, Weekly = 3, Monthly = 4, Logon = 9 };
    Kind kind = Time;
    std::string id;
    std::string startBoundary;  // local time, "%Y-%m-%dT%H:%M:%S"
    uint32_t daysOfWeek = 0;    // weekly: bit 0 Sunday
    uint32_t daysOfMonth = 0;   // monthly: bit 0 the first
    uint32_t monthsOfYear = 0;  // monthly: bit 0 January
    int interval = 1;           // weekly: weeks, daily: days
};

struct TW_PORT_API TaskDefinition {
    std::string author;
    std::string description;
    bool enabled = true;
    std::vector<TaskTrigger> triggers;
    std::string command;  // the program
    std::string arguments;
    int restartCount = 0;
    std::string restartInterval;  // "PT10M"
    bool startWhenAvailable = false;
    bool disallowStartIfOnBatteries = true;
    bool stopIfGoingOnBatteries = true;
    bool highestRunLevel = false;
    std::string userId;  // "S-1-5-18": the local system
    int logonType = 0;   // 5: service account
};

class TW_PORT_API Scheduler {
public:
    virtual ~Scheduler() = default;
    // Folders are written as "\Veyra"; "\" is the root, which always exists. Every operation
    // answers 0 or a system error code (kErrorFileNotFound for a missing folder or task).
    virtual long GetFolder(const std::string& folder) = 0;
    virtual long CreateFolder(const std::string& folder) = 0;
    // Refused (kErrorDirNotEmpty) while the folder holds tasks.
    virtual long DeleteFolder(const std::string& folder) = 0;
    virtual long GetTask(const std::string& folder, const std::string& name,
                         TaskDefinition* definition) = 0;
    // Creates the task or replaces one of the same name.
    virtual long RegisterTask(const std::string& folder, const std::string& name,
                              const TaskDefinition& definition) = 0;
    virtual long DeleteTask(const std::string& folder, const std::string& name) = 0;
    virtual long SetTaskEnabled(const std::string& folder, const std::string& name,
                                bool enabled) = 0;
};

}  // namespace tw::port
