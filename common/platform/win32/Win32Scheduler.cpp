// Tasks on Windows through Task Scheduler 2.0, each registered from the same task XML document
// that the machine profile keeps, so both keep one definition.
#include "platform/win32/Win32Scheduler.h"

#include "platform/TaskXml.h"
#include "platform/win32/Com.h"
// After windows.h (through Com.h): the scheduler's header needs its types.
#include <taskschd.h>

namespace tw::port::win32 {
namespace {

// A COM failure as the system error it carries, or the HRESULT itself.
long ErrorOf(HRESULT hr) {
    // S_OK and any other success code, S_FALSE among them, become ERROR_SUCCESS.
    if (SUCCEEDED(hr))
        return ERROR_SUCCESS;
    // An HRESULT that wraps a Win32 error gives back that error, so 0x80070002 (facility 7)
    // becomes 2, ERROR_FILE_NOT_FOUND. Any other failure passes through as the HRESULT, which is a
    // negative long.
    return HRESULT_FACILITY(hr) == FACILITY_WIN32 ? HRESULT_CODE(hr) : static_cast<long>(hr);
}

// Connection holds one ITaskService for one scheduler call. Open must succeed before Folder or
// GetTask is used. Each public method builds its own Connection, so nothing is kept from one call
// to the next.
class Connection {
public:
    // Prepares COM on this thread, creates the in-process Task Scheduler service and connects it.
    // When thread setup fails, the answer is ERROR_SERVICE_NOT_ACTIVE.
    long Open() {
        if (!InitializeThread())
            return ERROR_SERVICE_NOT_ACTIVE;
        HRESULT hr = CoCreateInstance(CLSID_TaskScheduler, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_ITaskService, reinterpret_cast<void**>(m_service.Put()));
        if (FAILED(hr))
            return ErrorOf(hr);
        // Empty VARIANTs for server, user, domain and password connect to the local machine as the
        // current user.
        VARIANT none;
        VariantInit(&none);
        return ErrorOf(m_service->Connect(none, none, none, none));
    }
    long Folder(const std::string& path, ComPtr<ITaskFolder>* folder) {
        // An empty path stands for the root folder, "\\".
        const Bstr name(path.empty() ? "\\" : path);
        return ErrorOf(m_service->GetFolder(name.Get(), folder->Put()));
    }
    // Connects and opens one task.
    long OpenTask(const std::string& folderPath, const std::string& name,
                  ComPtr<IRegisteredTask>* task) {
        // Opens the connection, then the folder, then the task, and stops at the first step that
        // fails.
        ComPtr<ITaskFolder> folder;
        if (long rc = Open(); rc != ERROR_SUCCESS)
            return rc;
        if (long rc = Folder(folderPath, &folder); rc != ERROR_SUCCESS)
            return rc;
        const Bstr taskName(name);
        return ErrorOf(folder->GetTask(taskName.Get(), task->Put()));
    }

private:
    ComPtr<ITaskService> m_service;
};

}  // namespace

// Answers ERROR_SUCCESS only when the folder exists; the folder object it finds is dropped.
long Win32Scheduler::GetFolder(const std::string& folder) {
    Connection connection;
    if (long rc = connection.Open(); rc != ERROR_SUCCESS)
        return rc;
    ComPtr<ITaskFolder> found;
    return connection.Folder(folder, &found);
}

// The folder is created under the root, so a path such as "\\Tw" is taken from the root.
long Win32Scheduler::CreateFolder(const std::string& folder) {
    Connection connection;
    ComPtr<ITaskFolder> root, created;
    if (long rc = connection.Open(); rc != ERROR_SUCCESS)
        return rc;
    if (long rc = connection.Folder("\\", &root); rc != ERROR_SUCCESS)
        return rc;
    VARIANT inherited;  // the parent's security
    VariantInit(&inherited);
    const Bstr path(folder);
    return ErrorOf(root->CreateFolder(path.Get(), inherited, created.Put()));
}

long Win32Scheduler::DeleteFolder(const std::string& folder) {
    Connection connection;
    ComPtr<ITaskFolder> root;
    if (long rc = connection.Open(); rc != ERROR_SUCCESS)
        return rc;
    if (long rc = connection.Folder("\\", &root); rc != ERROR_SUCCESS)
        return rc;
    const Bstr path(folder);
    return ErrorOf(root->DeleteFolder(path.Get(), 0));
}

long Win32Scheduler::GetTask(const std::string& folder, const std::string& name,
                             TaskDefinition* definition) {
    Connection connection;
    ComPtr<IRegisteredTask> task;
    if (long rc = connection.OpenTask(folder, name, &task); rc != ERROR_SUCCESS)
        return rc;
    // get_Xml hands over a BSTR that this code owns. It is freed once it has been narrowed, and a
    // null answer is read as empty text.
    BSTR xml = nullptr;
    if (HRESULT hr = task->get_Xml(&xml); FAILED(hr))
        return ErrorOf(hr);
    const std::string text = xml ? Narrow(xml) : std::string();
    SysFreeString(xml);
    // Text that the task XML parser rejects is reported as ERROR_INVALID_DATA.
    return ParseTaskXml(text, definition) ? ERROR_SUCCESS : ERROR_INVALID_DATA;
}

long Win32Scheduler::RegisterTask(const std::string& folder, const std::string& name,
                                  const TaskDefinition& definition) {
    Connection connection;
    ComPtr<ITaskFolder> target;
    if (long rc = connection.Open(); rc != ERROR_SUCCESS)
        return rc;
    if (long rc = connection.Folder(folder, &target); rc != ERROR_SUCCESS)
        return rc == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : rc;
    // The URI written into the XML: folder "\\" or "" with name "Update" gives "\\Update", and
    // folder "\\Tw" gives "\\Tw\\Update".
    const std::string uri = (folder == "\\" ? std::string() : folder) + "\\" + name;
    const Bstr taskName(name), xml(FormatTaskXml(uri, definition));
    // A service account runs without a password; the document's principal names it.
    const bool service = definition.logonType == TASK_LOGON_SERVICE_ACCOUNT;
    const Bstr account(definition.userId);
    VARIANT user, none;
    VariantInit(&user);
    VariantInit(&none);
    // The account is passed as the user only for service-account logons. Any other task registers
    // with the interactive token and no user. The BSTR stays owned by account, which outlives the
    // call.
    if (service) {
        user.vt = VT_BSTR;
        user.bstrVal = account.Get();
    }
    ComPtr<IRegisteredTask> registered;
    // TASK_CREATE_OR_UPDATE lets the same name be registered again over an existing task.
    return ErrorOf(
        target->RegisterTask(taskName.Get(), xml.Get(), TASK_CREATE_OR_UPDATE, user, none,
                             service ? TASK_LOGON_SERVICE_ACCOUNT : TASK_LOGON_INTERACTIVE_TOKEN,
                             none, registered.Put()));
}

long Win32Scheduler::DeleteTask(const std::string& folder, const std::string& name) {
    Connection connection;
    ComPtr<ITaskFolder> target;
    if (long rc = connection.Open(); rc != ERROR_SUCCESS)
        return rc;
    if (long rc = connection.Folder(folder, &target); rc != ERROR_SUCCESS)
        return rc;
    const Bstr taskName(name);
    return ErrorOf(target->DeleteTask(taskName.Get(), 0));
}

// Enabling or disabling acts on the registered task directly and leaves its XML definition
// unchanged.
long Win32Scheduler::SetTaskEnabled(const std::string& folder, const std::string& name,
                                    bool enabled) {
    Connection connection;
    ComPtr<IRegisteredTask> task;
    if (long rc = connection.OpenTask(folder, name, &task); rc != ERROR_SUCCESS)
        return rc;
    return ErrorOf(task->put_Enabled(enabled ? VARIANT_TRUE : VARIANT_FALSE));
}

}  // namespace tw::port::win32
