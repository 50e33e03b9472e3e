#pragma once
#include <string>

#include "platform/Scheduler.h"

namespace tw::port::sim {

// Tasks are Task Scheduler 2.0 XML documents under the profile's tasks/ folder, one file per
// task ("\Veyra" task "Tarnwell" is tasks/Veyra/Tarnwell.xml), so an administrator can read
// what would be registered.
class SimScheduler : public Scheduler {
public:
    explicit SimScheduler(std::string profileDirectory) : base_(std::move(profileDirectory)) {}

    long GetFolder(const std::string& folder) override;
    long CreateFolder(const std::string& folder) override;
    long DeleteFolder(const std::string& folder) override;
    long GetTask(const std::string& folder, const std::string& name,
                 TaskDefinition* definition) override;
    long RegisterTask(const std::string& folder, const std::string& name,
                      const TaskDefinition& definition) override;
    long DeleteTask(const std::string& folder, const std::string& name) override;
    long SetTaskEnabled(const std::string& folder, const std::string& name, bool enabled) override;

private:
    // The folder's path in the profile; empty for a name that would leave tasks/.
    std::string FolderPath(const std::string& folder) const;
    std::string TaskPath(const std::string& folder, const std::string& name) const;

    std::string base_;
};

}  // namespace tw::port::sim
