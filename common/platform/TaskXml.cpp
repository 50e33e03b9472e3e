/*
 * Converts a TaskDefinition to and from the scheduler's task XML with pugixml. FormatTaskXml
 * builds the document in a fixed order (registration info, triggers, principal, settings, one Exec
 * action) and serialises it to a UTF-8 string. ParseTaskXml reads the same elements back and
 * resets the definition first, so any element that is absent leaves its default. The day and month
 * tables are shared by both directions, so bit i of a mask maps to the same element name when
 * writing and reading. The URI and each trigger's Enabled flag are written but not read back.
 */
#include "platform/TaskXml.h"

#include <pugixml.hpp>

namespace tw::port {

namespace {

constexpr const char* kNamespace = "http://schemas.microsoft.com/windows/2004/02/mit/task";
// Index i names bit i of TaskTrigger::daysOfWeek, with Sunday at bit 0, as the header defines.
constexpr const char* kDays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                 "Thursday", "Friday", "Saturday"};
// Index i names bit i of TaskTrigger::monthsOfYear, with January at bit 0.
constexpr const char* kMonths[] = {"January",   "February", "March",    "April",
                                   "May",       "June",     "July",     "August",
                                   "September", "October",  "November", "December"};

const char* Bool(bool b) {
    return b ? "true" : "false";
}

// Appends a child element holding `value` as its text; an empty value still produces the element,
// with empty text.
void Text(pugi::xml_node parent, const char* name, const std::string& value) {
    parent.append_child(name).text().set(value.c_str());
}

// Only "true" or "1" read as true. A present element with any other text, including empty text,
// reads false; `fallback` applies only when the element is absent.
bool ReadBool(pugi::xml_node node, bool fallback) {
    if (!node)
        return fallback;
    std::string t = node.text().get();
    return t == "true" || t == "1";
}

}  // namespace

std::string FormatTaskXml(const std::string& uri, const TaskDefinition& d) {
    pugi::xml_document doc;
    pugi::xml_node declaration = doc.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "UTF-8";
    // pugixml does not resolve namespaces, so xmlns below is an ordinary attribute and
    // ParseTaskXml finds "Task" by its plain name.
    pugi::xml_node task = doc.append_child("Task");
    task.append_attribute("version") = "1.2";
    task.append_attribute("xmlns") = kNamespace;

    pugi::xml_node info = task.append_child("RegistrationInfo");
    Text(info, "Author", d.author);
    Text(info, "Description", d.description);
    Text(info, "URI", uri);

    pugi::xml_node triggers = task.append_child("Triggers");
    for (const TaskTrigger& t : d.triggers) {
        // Daily, Weekly and Monthly all become CalendarTrigger. ParseTaskXml tells them apart by
        // the schedule child element written below.
        const char* element = t.kind == TaskTrigger::Time    ? "TimeTrigger"
                              : t.kind == TaskTrigger::Logon ? "LogonTrigger"
                                                             : "CalendarTrigger";
        pugi::xml_node trigger = triggers.append_child(element);
        if (!t.id.empty())
            trigger.append_attribute("id") = t.id.c_str();
        Text(trigger, "StartBoundary", t.startBoundary);
        // Every trigger is written enabled; ParseTaskXml does not read this flag back.
        Text(trigger, "Enabled", "true");
        if (t.kind == TaskTrigger::Daily) {
            Text(trigger.append_child("ScheduleByDay"), "DaysInterval", std::to_string(t.interval));
        } else if (t.kind == TaskTrigger::Weekly) {
            pugi::xml_node week = trigger.append_child("ScheduleByWeek");
            pugi::xml_node days = week.append_child("DaysOfWeek");
            for (int i = 0; i < 7; ++i) {
                // For example, daysOfWeek 34 (bits 1 and 5) writes empty Monday and Friday
                // elements.
                if (t.daysOfWeek & (1u << i))
                    days.append_child(kDays[i]);
            }
            Text(week, "WeeksInterval", std::to_string(t.interval));
        } else if (t.kind == TaskTrigger::Monthly) {
            pugi::xml_node month = trigger.append_child("ScheduleByMonth");
            pugi::xml_node days = month.append_child("DaysOfMonth");
            // Bit i stands for day i+1: daysOfMonth 5 (bits 0 and 2) writes Day 1 and Day 3.
            for (int i = 0; i < 31; ++i) {
                if (t.daysOfMonth & (1u << i))
                    Text(days, "Day", std::to_string(i + 1));
            }
            pugi::xml_node months = month.append_child("Months");
            for (int i = 0; i < 12; ++i) {
                if (t.monthsOfYear & (1u << i))
                    months.append_child(kMonths[i]);
            }
        }
    }

    pugi::xml_node principal = task.append_child("Principals").append_child("Principal");
    principal.append_attribute("id") = "Author";
    Text(principal, "UserId", d.userId);
    // Only logon type 5 is written. Any other value leaves LogonType out, and ParseTaskXml then
    // reads it back as 0.
    if (d.logonType == 5)
        Text(principal, "LogonType", "ServiceAccount");
    Text(principal, "RunLevel", d.highestRunLevel ? "HighestAvailable" : "LeastPrivilege");

    pugi::xml_node settings = task.append_child("Settings");
    Text(settings, "DisallowStartIfOnBatteries", Bool(d.disallowStartIfOnBatteries));
    Text(settings, "StopIfGoingOnBatteries", Bool(d.stopIfGoingOnBatteries));
    Text(settings, "StartWhenAvailable", Bool(d.startWhenAvailable));
    Text(settings, "Enabled", Bool(d.enabled));
    // RestartOnFailure appears only for a positive count. Without it, ParseTaskXml yields count 0
    // and an empty interval.
    if (d.restartCount > 0) {
        pugi::xml_node restart = settings.append_child("RestartOnFailure");
        Text(restart, "Interval", d.restartInterval);
        Text(restart, "Count", std::to_string(d.restartCount));
    }

    pugi::xml_node actions = task.append_child("Actions");
    actions.append_attribute("Context") = "Author";
    pugi::xml_node exec = actions.append_child("Exec");
    Text(exec, "Command", d.command);
    // Empty arguments omit the element, and parsing then gives back the empty string.
    if (!d.arguments.empty())
        Text(exec, "Arguments", d.arguments);

    // Collects the chunks pugixml hands over while saving into one string.
    struct Writer : pugi::xml_writer {
        std::string text;
        void write(const void* data, size_t size) override {
            text.append(static_cast<const char*>(data), size);
        }
    } writer;
    // Two-space indentation, UTF-8, with the declaration node appended above as the first line.
    doc.save(writer, "  ", pugi::format_default, pugi::encoding_utf8);
    return writer.text;
}

bool ParseTaskXml(const std::string& text, TaskDefinition* d) {
    pugi::xml_document doc;
    // Malformed XML answers false and leaves *d untouched; so does a document without a root Task
    // element.
    if (!doc.load_buffer(text.data(), text.size()))
        return false;
    pugi::xml_node task = doc.child("Task");
    if (!task)
        return false;
    *d = TaskDefinition();
    pugi::xml_node info = task.child("RegistrationInfo");
    d->author = info.child("Author").text().get();
    d->description = info.child("Description").text().get();
    for (pugi::xml_node t : task.child("Triggers").children()) {
        TaskTrigger trigger;
        std::string element = t.name();
        // pugixml answers an empty string for a missing attribute or element, so absent ids and
        // boundaries read as "".
        trigger.id = t.attribute("id").value();
        trigger.startBoundary = t.child("StartBoundary").text().get();
        if (element == "TimeTrigger") {
            trigger.kind = TaskTrigger::Time;
        } else if (element == "LogonTrigger") {
            trigger.kind = TaskTrigger::Logon;
        } else if (pugi::xml_node day = t.child("ScheduleByDay")) {
            trigger.kind = TaskTrigger::Daily;
            // as_int(1) gives 1 when DaysInterval is missing or not a number.
            trigger.interval = day.child("DaysInterval").text().as_int(1);
        } else if (pugi::xml_node week = t.child("ScheduleByWeek")) {
            trigger.kind = TaskTrigger::Weekly;
            trigger.interval = week.child("WeeksInterval").text().as_int(1);
            for (int i = 0; i < 7; ++i) {
                if (week.child("DaysOfWeek").child(kDays[i]))
                    trigger.daysOfWeek |= 1u << i;
            }
        } else if (pugi::xml_node month = t.child("ScheduleByMonth")) {
            trigger.kind = TaskTrigger::Monthly;
            // Day 15 sets bit 14. Numbers outside 1..31 are ignored, which keeps the shift within
            // 32 bits.
            for (pugi::xml_node day : month.child("DaysOfMonth").children("Day")) {
                int n = day.text().as_int(0);
                if (n >= 1 && n <= 31)
                    trigger.daysOfMonth |= 1u << (n - 1);
            }
            for (int i = 0; i < 12; ++i) {
                if (month.child("Months").child(kMonths[i]))
                    trigger.monthsOfYear |= 1u << i;
            }
        } else {
            // This also skips a CalendarTrigger that has none of the three schedule children.
            continue;  // a kind this product never writes
        }
        d->triggers.push_back(trigger);
    }
    pugi::xml_node principal = task.child("Principals").child("Principal");
    d->userId = principal.child("UserId").text().get();
    d->logonType =
        std::string(principal.child("LogonType").text().get()) == "ServiceAccount" ? 5 : 0;
    d->highestRunLevel =
        std::string(principal.child("RunLevel").text().get()) == "HighestAvailable";
    pugi::xml_node settings = task.child("Settings");
    // These fallbacks equal the TaskDefinition defaults, so a document without Settings reads like
    // a fresh definition.
    d->disallowStartIfOnBatteries = ReadBool(settings.child("DisallowStartIfOnBatteries"), true);
    d->stopIfGoingOnBatteries = ReadBool(settings.child("StopIfGoingOnBatteries"), true);
    d->startWhenAvailable = ReadBool(settings.child("StartWhenAvailable"), false);
    d->enabled = ReadBool(settings.child("Enabled"), true);
    d->restartInterval = settings.child("RestartOnFailure").child("Interval").text().get();
    d->restartCount = settings.child("RestartOnFailure").child("Count").text().as_int(0);
    // Only the first Exec action is read; any further ones are ignored.
    pugi::xml_node exec = task.child("Actions").child("Exec");
    d->command = exec.child("Command").text().get();
    d->arguments = exec.child("Arguments").text().get();
    return true;
}

}  // namespace tw::port
