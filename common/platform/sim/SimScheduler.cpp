/*
 * Maps a backslash-separated scheduler folder onto directories under the profile's tasks/
 * directory, and keeps each task there as one XML file. FolderPath and TaskPath are the only route
 * from a caller's name to a file, so every public method returns kErrorInvalidParameter for a name
 * they reject, before it touches the disk. Task reads go through the task XML parser, and writes
 * go through the formatter and replace the file atomically.
 */
#include "platform/sim/SimScheduler.h"

#include <filesystem>

#include "platform/TaskXml.h"
#include "platform/WinTypes.h"
#include "platform/sim/FileUtil.h"

namespace tw::port::sim {

namespace fs = std::filesystem;

namespace {

// A folder or task name may not climb out of tasks/ nor hide in it.
bool SafeName(const std::string& name) {
    // Rejects every character that separates path parts on either system, plus those Windows
    // forbids in names, so one part can never name more than one directory level.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("/\\:*?\"<>|") == std::string::npos;
}

}  // namespace

std::string SimScheduler::FolderPath(const std::string& folder) const {
    std::string path = base_ + "/tasks";
    size_t start = 0;
    // Empty parts are skipped, so "\", "" and "\A\\B\" map to tasks/, tasks/ and tasks/A/B.
    while (start < folder.size()) {
        size_t end = folder.find('\\', start);
        if (end == std::string::npos)
            end = folder.size();
        std::string part = folder.substr(start, end - start);
        if (!part.empty()) {
            if (!SafeName(part))
                return {};
            path += "/" + part;
        }
        start = end + 1;
    }
    return path;
}

std::string SimScheduler::TaskPath(const std::string& folder, const std::string& name) const {
    std::string path = FolderPath(folder);
    return path.empty() || !SafeName(name) ? std::string() : path + "/" + name + ".xml";
}

long SimScheduler::GetFolder(const std::string& folder) {
    std::string path = FolderPath(folder);
    if (path.empty())
        return win::kErrorInvalidParameter;
    std::error_code ec;
    // The root folder counts as present even before tasks/ exists on disk.
    return path == base_ + "/tasks" || fs::is_directory(path, ec) ? 0 : win::kErrorFileNotFound;
}

long SimScheduler::CreateFolder(const std::string& folder) {
    std::string path = FolderPath(folder);
    if (path.empty())
        return win::kErrorInvalidParameter;
    std::error_code ec;
    if (fs::is_directory(path, ec))
        return win::kErrorAlreadyExists;
    return MakeDirectories(path) ? 0 : win::kErrorAccessDenied;
}

long SimScheduler::DeleteFolder(const std::string& folder) {
    std::string path = FolderPath(folder);
    // The root folder can never be deleted.
    if (path.empty() || path == base_ + "/tasks")
        return win::kErrorInvalidParameter;
    std::error_code ec;
    if (!fs::is_directory(path, ec))
        return win::kErrorFileNotFound;
    if (!fs::is_empty(path, ec))
        return win::kErrorDirNotEmpty;
    return fs::remove(path, ec) ? 0 : win::kErrorAccessDenied;
}

long SimScheduler::GetTask(const std::string& folder, const std::string& name,
                           TaskDefinition* definition) {
    std::string path = TaskPath(folder, name);
    if (path.empty())
        return win::kErrorInvalidParameter;
    std::string text;
    if (!ReadWholeFile(path, &text))
        return win::kErrorFileNotFound;
    return ParseTaskXml(text, definition) ? 0 : win::kErrorInvalidData;
}

long SimScheduler::RegisterTask(const std::string& folder, const std::string& name,
                                const TaskDefinition& definition) {
    std::string path = TaskPath(folder, name);
    if (path.empty())
        return win::kErrorInvalidParameter;
    // The folder must already exist, because registering a task never creates it.
    if (GetFolder(folder) != 0)
        return win::kErrorPathNotFound;
    std::string error;
    // The task's path as recorded in the XML: folder "\" gives "\name" and folder "\A" gives
    // "\A\name".
    std::string uri = (folder == "\\" ? std::string() : folder) + "\\" + name;
    return WriteFileAtomically(path, FormatTaskXml(uri, definition), &error)
               ? 0
               : win::kErrorAccessDenied;
}

long SimScheduler::DeleteTask(const std::string& folder, const std::string& name) {
    std::string path = TaskPath(folder, name);
    if (path.empty())
        return win::kErrorInvalidParameter;
    std::error_code ec;
    // A missing file and a failed removal both report kErrorFileNotFound.
    return fs::remove(path, ec) ? 0 : win::kErrorFileNotFound;
}

long SimScheduler::SetTaskEnabled(const std::string& folder, const std::string& name,
                                  bool enabled) {
    TaskDefinition definition;
    // A read-modify-write through GetTask and RegisterTask, so the same name checks and error
    // codes apply, and every other field of the stored definition is kept.
    if (long rc = GetTask(folder, name, &definition); rc != 0)
        return rc;
    definition.enabled = enabled;
    return RegisterTask(folder, name, definition);
}

}  // namespace tw::port::sim
