#pragma once
// A scheduled task as the system's task XML document (Task Scheduler 2.0 schema), and back: the
// one definition both the system's scheduler and the machine profile keep.
#include <string>

#include "platform/Scheduler.h"

namespace tw::port {

// `uri` is the task's full name, its folder and its name: \Veyra\Tarnwell.
TW_PORT_API std::string FormatTaskXml(const std::string& uri, const TaskDefinition& definition);
// False when the text is no task document.
TW_PORT_API bool ParseTaskXml(const std::string& text, TaskDefinition* definition);

}  // namespace tw::port
