#pragma once
// Trace records as every function writes them: "Enter" and "Leave" around the function,
// "Internal" facts and "Exception" records inside it. Nothing is formatted unless the record's
// level passes.
#include "QuillTrace.h"

namespace tw::trace {

enum Level { kError = 1, kWarning = 2, kInfo = 3, kVerbose = 4, kInfoCC = 5, kVerboseCC = 6 };

// Writes "Enter" when made and "Leave" when it goes out of scope (or at an explicit Leave).
class Scope {
public:
    // `writeEnter` false: the caller writes the Enter record itself, with details.
    Scope(const char* function, int level = kInfo, bool writeEnter = true)
        : function_(function), level_(level) {
        if (writeEnter && ModuleTrace().IsOn(level_))
            ModuleTrace().WriteRecord("Enter", function_, level_, "", "%s", "");
    }
    ~Scope() {
        if (!left_ && ModuleTrace().IsOn(level_)) {
            ModuleTrace().WriteRecord("Leave", function_, level_, "", "%s", "");
        }
    }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    const char* function() const { return function_; }
    int level() const { return level_; }
    void MarkLeft() { left_ = true; }

private:
    const char* function_;
    int level_;
    bool left_ = false;
};

}  // namespace tw::trace

// Names the function for the records that follow and writes its Enter/Leave records.
#define TRACE_FUNCTION(name) ::tw::trace::Scope traceScope_(name)
#define TRACE_FUNCTION_CC(name) ::tw::trace::Scope traceScope_(name, ::tw::trace::kInfoCC)
// As TRACE_FUNCTION, with details in the Enter record.
#define TRACE_FUNCTION_ARGS(name, ...)                                                     \
    ::tw::trace::Scope traceScope_(name, ::tw::trace::kInfo, false);                       \
    do {                                                                                   \
        if (ModuleTrace().IsOn(::tw::trace::kInfo))                                        \
            ModuleTrace().WriteRecord("Enter", name, ::tw::trace::kInfo, "", __VA_ARGS__); \
    } while (0)
// The Leave record now, with details; the scope then writes none.
#define TRACE_LEAVE(...)                                                                        \
    do {                                                                                        \
        if (ModuleTrace().IsOn(traceScope_.level()))                                            \
            ModuleTrace().WriteRecord("Leave", traceScope_.function(), traceScope_.level(), "", \
                                      __VA_ARGS__);                                             \
        traceScope_.MarkLeft();                                                                 \
    } while (0)
// An intermediate fact: a fixed message and details after a printf format.
#define TRACE_INTERNAL(level, message, ...)                                               \
    do {                                                                                  \
        if (ModuleTrace().IsOn(level))                                                    \
            ModuleTrace().WriteRecord("Internal", traceScope_.function(), level, message, \
                                      __VA_ARGS__);                                       \
    } while (0)
#define TRACE_EXCEPTION(message, ...)                                                           \
    do {                                                                                        \
        if (ModuleTrace().IsOn(::tw::trace::kError))                                            \
            ModuleTrace().WriteRecord("Exception", traceScope_.function(), ::tw::trace::kError, \
                                      message, __VA_ARGS__);                                    \
    } while (0)
// A record outside a traced function (start-up code, static objects).
#define TRACE_RECORD(function, kind, level, message, ...)                           \
    do {                                                                            \
        if (ModuleTrace().IsOn(level))                                              \
            ModuleTrace().WriteRecord(kind, function, level, message, __VA_ARGS__); \
    } while (0)
