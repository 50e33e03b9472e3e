/*
 * Emulates the Windows registry API on a .reg-style text file that other processes may share. Key
 * handles map to an OpenKeyRecord holding a full key path and its access rights, while the
 * predefined roots are resolved by name with full access and always count as existing. Reads call
 * Refresh, which re-parses the file only when its stamp has changed. Writes go through Modify,
 * which takes a lock file, re-reads the file, applies the change to the store and writes the whole
 * file back atomically. mutex_ serializes callers inside this process.
 */
#include "platform/sim/SimRegistry.h"

#include <utility>

#include "platform/TextCodec.h"

namespace tw::port::sim {
namespace {

using namespace tw::win;

constexpr long kErrorRegistryIoFailed = 1016;

// Returns nullptr for any handle that is not a predefined root, which sends Resolve to the handle
// table.
const char* RootName(RegHandle h) {
    switch (h) {
        case kHkeyClassesRoot:
            return "HKEY_CLASSES_ROOT";
        case kHkeyCurrentUser:
            return "HKEY_CURRENT_USER";
        case kHkeyLocalMachine:
            return "HKEY_LOCAL_MACHINE";
        case kHkeyUsers:
            return "HKEY_USERS";
        case kHkeyPerformanceData:
            return "HKEY_PERFORMANCE_DATA";
        case kHkeyCurrentConfig:
            return "HKEY_CURRENT_CONFIG";
        default:
            return nullptr;
    }
}

// A path with no backslash is a bare root name; roots exist even when the store has no node for
// them.
bool IsRootPath(const std::string& path) {
    return path.find('\\') == std::string::npos;
}

// A 64-bit system keeps the 32-bit programs' view of HKEY_LOCAL_MACHINE\SOFTWARE under
// WOW6432Node; a key opened for the 32-bit view is found there, as Windows redirects it.
std::string ViewPath(const std::string& path, uint32_t sam) {
    static const std::string kSoftware = "HKEY_LOCAL_MACHINE\\SOFTWARE";
    static const std::string kNode = "\\WOW6432Node";
    // Example: with kKeyWow64_32Key set, HKEY_LOCAL_MACHINE\SOFTWARE\Foo becomes
    // HKEY_LOCAL_MACHINE\SOFTWARE\WOW6432Node\Foo and the SOFTWARE key itself becomes
    // ...\SOFTWARE\WOW6432Node. Without the flag, or for any other path, the path is returned
    // unchanged; the prefix match ignores case.
    if ((sam & kKeyWow64_32Key) == 0 || path.size() < kSoftware.size() ||
        !EqualsNoCaseAscii(std::string_view(path).substr(0, kSoftware.size()), kSoftware)) {
        return path;
    }
    const std::string rest = path.substr(kSoftware.size());  // empty or "\..."
    if (!rest.empty() && rest[0] != '\\')
        return path;  // "SOFTWARE2" is another key
    const std::string_view head = std::string_view(rest).substr(0, kNode.size());
    if (EqualsNoCaseAscii(head, kNode) &&
        (rest.size() == kNode.size() || rest[kNode.size()] == '\\'))
        return path;  // already the 32-bit view's own place
    return kSoftware + kNode + rest;
}

}  // namespace

SimRegistry::SimRegistry(std::string file, std::string lockFile)
    : file_(std::move(file)), lockFile_(std::move(lockFile)) {}

bool SimRegistry::Refresh(bool force) {
    FileStamp now = StampOf(file_);
    // An unchanged file is not read again, and its earlier result is returned, so a broken file is
    // not re-parsed on every call.
    if (!force && loaded_ && now == stamp_)
        return problem_.empty();
    std::string text;
    RegStore fresh;
    problem_.clear();
    // A missing file is an empty registry, not a problem.
    if (now.exists) {
        if (!ReadWholeFile(file_, &text)) {
            problem_ = file_ + ": cannot be read";
        } else {
            RegParseError error;
            if (!ParseRegText(text, &fresh, &error)) {
                problem_ = file_ + " line " + std::to_string(error.line) + ": " + error.message;
            }
        }
    }
    // On a read or parse failure the previous store_ is kept, while problem_ and the false result
    // report the failure.
    if (problem_.empty())
        store_ = std::move(fresh);
    stamp_ = now;
    loaded_ = true;
    return problem_.empty();
}

template <typename Change>
long SimRegistry::Modify(Change change) {
    FileLock lock(lockFile_);
    if (!lock.locked())
        return kErrorRegistryIoFailed;
    // Always start from the file as it is now: another process may have written since.
    if (!Refresh(true))
        return kErrorBadDb;
    bool changed = false;
    long result = change(store_, &changed);
    // No write happens on an error or when nothing changed, so opening an existing key leaves the
    // file untouched.
    if (result != kErrorSuccess || !changed)
        return result;
    std::string error;
    if (!WriteFileAtomically(file_, FormatRegText(store_), &error)) {
        loaded_ = false;  // the store no longer matches the file
        return kErrorRegistryIoFailed;
    }
    // Recording the new stamp keeps the next Refresh from re-reading the file just written.
    stamp_ = StampOf(file_);
    return kErrorSuccess;
}

long SimRegistry::Resolve(RegHandle key, OpenKeyRecord* record) {
    if (const char* root = RootName(key)) {
        record->path = root;
        // Roots carry every right, so any access check against a root passes.
        record->sam = kKeyAllAccess;
        return kErrorSuccess;
    }
    auto it = handles_.find(key);
    if (it == handles_.end())
        return kErrorInvalidHandle;
    *record = it->second;
    return kErrorSuccess;
}

long SimRegistry::Access(RegHandle key, uint32_t right, OpenKeyRecord* record) {
    if (long rc = Resolve(key, record); rc != kErrorSuccess)
        return rc;
    // Every bit of `right` must be present in the handle's rights.
    return (record->sam & right) == right ? kErrorSuccess : kErrorAccessDenied;
}

long SimRegistry::Join(RegHandle parent, std::string_view subKey, std::string* path) {
    OpenKeyRecord record;
    if (long rc = Resolve(parent, &record); rc != kErrorSuccess)
        return rc;
    // Trailing backslashes are dropped: "Foo\Bar\" joins like "Foo\Bar". A leading backslash or an
    // empty component between two backslashes is refused. An empty subkey gives the parent's own
    // path.
    while (!subKey.empty() && subKey.back() == '\\')
        subKey.remove_suffix(1);
    if (!subKey.empty() && subKey.front() == '\\')
        return kErrorInvalidParameter;
    if (subKey.find("\\\\") != std::string_view::npos)
        return kErrorInvalidParameter;
    *path = record.path;
    if (!subKey.empty())
        *path += "\\" + std::string(subKey);
    return kErrorSuccess;
}

RegHandle SimRegistry::NewHandle(std::string path, uint32_t sam) {
    RegHandle h = nextHandle_;
    // Handles grow in steps of 4 from nextHandle_ and are looked up only in handles_.
    nextHandle_ += 4;
    handles_[h] = OpenKeyRecord{std::move(path), sam};
    return h;
}

long SimRegistry::OpenKey(RegHandle parent, std::string_view subKey, uint32_t sam,
                          RegHandle* result) {
    std::lock_guard guard(mutex_);
    std::string path;
    if (long rc = Join(parent, subKey, &path); rc != kErrorSuccess)
        return rc;
    path = ViewPath(path, sam);
    if (!Refresh(false))
        return kErrorBadDb;
    // A bare root opens even with no node in the store; any other key must exist.
    if (!IsRootPath(path) && !store_.Find(path))
        return kErrorFileNotFound;
    const RegKeyNode* node = store_.Find(path);
    *result = NewHandle(node ? node->path : path, sam);
    return kErrorSuccess;
}

long SimRegistry::CreateKey(RegHandle parent, std::string_view subKey, uint32_t sam,
                            RegHandle* result, bool* created) {
    std::lock_guard guard(mutex_);
    OpenKeyRecord parentRecord;
    if (long rc = Resolve(parent, &parentRecord); rc != kErrorSuccess)
        return rc;
    // Creating requires kKeyCreateSubKey on the parent handle, checked before any file work.
    if ((parentRecord.sam & kKeyCreateSubKey) == 0)
        return kErrorAccessDenied;
    std::string path;
    if (long rc = Join(parent, subKey, &path); rc != kErrorSuccess)
        return rc;
    path = ViewPath(path, sam);
    bool isNew = false;
    std::string stored;
    long rc = Modify([&](RegStore& store, bool* changed) {
        // The parent handle can outlive its key when another handle or process deleted it;
        // creating beneath it then fails with kErrorKeyDeleted.
        if (!IsRootPath(parentRecord.path) && !store.Find(parentRecord.path))
            return kErrorKeyDeleted;
        stored = store.Ensure(path, &isNew).path;
        *changed = isNew;
        return kErrorSuccess;
    });
    if (rc != kErrorSuccess)
        return rc;
    if (created)
        *created = isNew;
    *result = NewHandle(stored, sam);
    return kErrorSuccess;
}

long SimRegistry::CloseKey(RegHandle key) {
    std::lock_guard guard(mutex_);
    // Closing a root always succeeds and changes nothing, since roots are never in handles_.
    if (IsPredefinedRoot(key))
        return kErrorSuccess;
    return handles_.erase(key) ? kErrorSuccess : kErrorInvalidHandle;
}

long SimRegistry::DuplicateKey(RegHandle key, RegHandle* result) {
    std::lock_guard guard(mutex_);
    if (IsPredefinedRoot(key))
        return kErrorInvalidHandle;  // roots are used as they are
    auto it = handles_.find(key);
    if (it == handles_.end())
        return kErrorInvalidHandle;
    OpenKeyRecord copy = it->second;
    *result = NewHandle(copy.path, copy.sam);
    return kErrorSuccess;
}

long SimRegistry::DeleteKey(RegHandle parent, std::string_view subKey) {
    std::lock_guard guard(mutex_);
    std::string path;
    if (long rc = Join(parent, subKey, &path); rc != kErrorSuccess)
        return rc;
    if (IsRootPath(path))
        return kErrorAccessDenied;
    return Modify([&](RegStore& store, bool* changed) {
        if (!store.Find(path))
            return kErrorFileNotFound;
        // Only a key without subkeys is removed here, so EraseTree takes just the key and its
        // values; DeleteTree below removes a whole subtree.
        if (store.HasSubKeys(path))
            return kErrorAccessDenied;
        store.EraseTree(path);
        *changed = true;
        return kErrorSuccess;
    });
}

long SimRegistry::DeleteTree(RegHandle parent, std::string_view subKey) {
    std::lock_guard guard(mutex_);
    std::string path;
    if (long rc = Join(parent, subKey, &path); rc != kErrorSuccess)
        return rc;
    if (IsRootPath(path))
        return kErrorAccessDenied;
    return Modify([&](RegStore& store, bool* changed) {
        if (!store.Find(path))
            return kErrorFileNotFound;
        store.EraseTree(path);
        *changed = true;
        return kErrorSuccess;
    });
}

long SimRegistry::QueryValue(RegHandle key, std::string_view name, uint32_t* type,
                             std::vector<uint8_t>* data) {
    std::lock_guard guard(mutex_);
    OpenKeyRecord record;
    if (long rc = Access(key, kKeyQueryValue, &record); rc != kErrorSuccess)
        return rc;
    if (!Refresh(false))
        return kErrorBadDb;
    RegKeyNode* node = store_.Find(record.path);
    // A root with no node exists but has no values, so the value is "not found"; a missing
    // non-root key means the handle's key was deleted.
    if (!node)
        return IsRootPath(record.path) ? kErrorFileNotFound : kErrorKeyDeleted;
    RegValue* value = RegStore::FindValue(*node, name);
    if (!value)
        return kErrorFileNotFound;
    if (type)
        *type = value->type;
    if (data)
        *data = value->data;
    return kErrorSuccess;
}

long SimRegistry::SetValue(RegHandle key, std::string_view name, uint32_t type, const uint8_t* data,
                           size_t size) {
    std::lock_guard guard(mutex_);
    OpenKeyRecord record;
    if (long rc = Access(key, kKeySetValue, &record); rc != kErrorSuccess)
        return rc;
    return Modify([&](RegStore& store, bool* changed) {
        RegKeyNode* node = store.Find(record.path);
        if (!node && !IsRootPath(record.path))
            return kErrorKeyDeleted;
        // Setting a value on a root with no node yet creates that node.
        if (!node)
            node = &store.Ensure(record.path);
        RegStore::SetValue(
            *node, RegValue{std::string(name), type, std::vector<uint8_t>(data, data + size)});
        *changed = true;
        return kErrorSuccess;
    });
}

long SimRegistry::DeleteValue(RegHandle key, std::string_view name) {
    std::lock_guard guard(mutex_);
    OpenKeyRecord record;
    // Deleting a value needs the same kKeySetValue right as setting one.
    if (long rc = Access(key, kKeySetValue, &record); rc != kErrorSuccess)
        return rc;
    return Modify([&](RegStore& store, bool* changed) {
        RegKeyNode* node = store.Find(record.path);
        if (!node)
            return IsRootPath(record.path) ? kErrorFileNotFound : kErrorKeyDeleted;
        if (!RegStore::EraseValue(*node, name))
            return kErrorFileNotFound;
        *changed = true;
        return kErrorSuccess;
    });
}

long SimRegistry::EnumValue(RegHandle key, uint32_t index, std::string* name, uint32_t* type,
                            std::vector<uint8_t>* data) {
    std::lock_guard guard(mutex_);
    OpenKeyRecord record;
    if (long rc = Access(key, kKeyQueryValue, &record); rc != kErrorSuccess)
        return rc;
    if (!Refresh(false))
        return kErrorBadDb;
    const RegKeyNode* node = store_.Find(record.path);
    if (!node)
        return IsRootPath(record.path) ? kErrorNoMoreItems : kErrorKeyDeleted;
    // Indexes follow the order of the key's values in the store; callers count up from 0 until
    // kErrorNoMoreItems.
    if (index >= node->values.size())
        return kErrorNoMoreItems;
    const RegValue& value = node->values[index];
    if (name)
        *name = value.name;
    if (type)
        *type = value.type;
    if (data)
        *data = value.data;
    return kErrorSuccess;
}

long SimRegistry::EnumKey(RegHandle key, uint32_t index, std::string* name) {
    std::lock_guard guard(mutex_);
    OpenKeyRecord record;
    if (long rc = Access(key, kKeyEnumerateSubKeys, &record); rc != kErrorSuccess)
        return rc;
    if (!Refresh(false))
        return kErrorBadDb;
    // A root with no node has no subkeys and reports kErrorNoMoreItems for any index; a missing
    // non-root key reports kErrorKeyDeleted.
    if (!IsRootPath(record.path) && !store_.Find(record.path))
        return kErrorKeyDeleted;
    std::vector<std::string> names = store_.SubKeyNames(record.path);
    if (index >= names.size())
        return kErrorNoMoreItems;
    *name = names[index];
    return kErrorSuccess;
}

std::string SimRegistry::StoreProblem() {
    std::lock_guard guard(mutex_);
    // Refreshes first, so the message describes the file as it is now; it is empty when the file
    // loaded without problems.
    Refresh(false);
    return problem_;
}

}  // namespace tw::port::sim
