#pragma once
// File and folder operations of the engine: existence, recursive delete, copy with "Copy of"
// naming, and the recursive case-insensitive file search.
#include <cstdint>
#include <string>

#include "CoreApi.h"

// What the internal steps of CFileOperation raise; its public operations catch it.
class CFExeption {
public:
    explicit CFExeption(uint32_t dwErrorCode);
    explicit CFExeption(std::string sMessage) : m_sMessage(std::move(sMessage)) {}
    const std::string& GetErrorMessage() const { return m_sMessage; }
    uint32_t GetErrorCode() const { return m_dwError; }

private:
    std::string m_sMessage;
    uint32_t m_dwError = 0;
};

class TW_CORE_API CFileOperation {
public:
    CFileOperation() = default;

    static bool FileExists(const std::string& sPath);
    // Non-zero when the folder and everything in it were removed; asks nothing, throws nothing.
    static int DeleteDirectory(const std::string& sPath);
    bool Delete(const std::string& sPath);
    bool Copy(const std::string& sSource, const std::string& sTarget);
    static void FindFile(const std::string& sSearchPath, const std::string& sFileName, bool& bFound,
                         std::string& sResult);
    // The next free "Copy of" name for a path (the file need not exist).
    static std::string GetCopyName(const std::string& sPath);

    bool m_bConfirmReadOnly = true;
    bool m_bOverwrite = false;
    bool m_bDeclined = false;
    int32_t m_nDepthLimit = -1;

private:
    void DoDelete(const std::string& sPath);
    bool CanDelete(const std::string& sPath);
    void DoCopy(const std::string& sSource, const std::string& sTarget);
    void CopyFolderContents(const std::string& sSourceFolder, const std::string& sTargetFolder);
    void CopyOneFile(const std::string& sSource, std::string sTarget);
};
