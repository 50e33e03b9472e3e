/*
 * Win32Scheduler serves the port's Scheduler interface from Task Scheduler 2.0. It works on
 * folders by path and on tasks by folder and name. Each call answers a Win32 error code or a
 * passed-through HRESULT.
 */
#pragma once
// The task scheduler on Windows: Task Scheduler 2.0 over COM.
#include "platform/Scheduler.h"

namespace tw::port::win32 {

class Win32Scheduler : public Scheduler {
public:
    long GetFolder(const std::string& folder) override;
    long CreateFolder(const std::string& folder) override;
    long DeleteFolder(const std::string& folder) override;
    long GetTask(const std::string& folder, const std::string& name,
                 TaskDefinition* definition) override;
    long RegisterTask(const std::string& folder, const std::string& name,
                      const TaskDefinition& definition) override;
    long DeleteTask(const std::string& folder, const std::string& name) override;
    long SetTaskEnabled(const std::string& folder, const std::string& name, bool enabled) override;
};

}  // namespace tw::port::win32
