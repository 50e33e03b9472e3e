/*
 * Keeps a cut-off download as a part file beside its target, with the server's validator in a
 * second file, and keeps the two files in step. Resumable and Keep remove the part too wherever
 * the validator is missing, unusable or cannot be written. Resumable tells how many bytes may be
 * asked for again. Begin and Keep write the validator, Discard removes both files, and Complete
 * moves the part into the target's place.
 */
#include "web/PartialDownload.h"

#include <filesystem>

#include "FileText.h"
#include "StringUtil.h"
#include "Utf8Path.h"

namespace fs = std::filesystem;

uint64_t CPartialDownload::Resumable(uint64_t nFileSize, std::string* pValidator) const {
    std::error_code ec;
    const uint64_t kept =
        fs::is_regular_file(tw::FsPath(m_sPath), ec) ? fs::file_size(tw::FsPath(m_sPath), ec) : 0;
    std::string text;
    tw::ReadWholeFile(m_sValidatorPath, &text);  // none: nothing to resume
    *pValidator = tw::Trim(text);
    // A part as large as the file, say 1000 bytes kept of 1000, leaves nothing to ask for and is
    // dropped. A validator with a line break cannot be sent as a single header value.
    if (ec || kept == 0 || kept >= nFileSize || pValidator->empty() ||
        pValidator->find_first_of("\r\n") != std::string::npos) {
        Discard();
        pValidator->clear();
        return 0;
    }
    return kept;
}

void CPartialDownload::Begin(const std::string& sValidator) const {
    // Without one (or when it cannot be written), an earlier file's must not stay.
    if (sValidator.empty() || !tw::ReplaceWholeFile(m_sValidatorPath, sValidator)) {
        std::error_code ec;
        fs::remove(tw::FsPath(m_sValidatorPath), ec);
    }
}

void CPartialDownload::Keep(const std::string& sValidator) const {
    std::error_code ec;
    if (sValidator.empty() || !fs::is_regular_file(tw::FsPath(m_sPath), ec) ||
        fs::file_size(tw::FsPath(m_sPath), ec) == 0) {
        Discard();
        return;
    }
    if (!tw::ReplaceWholeFile(m_sValidatorPath, sValidator))
        Discard();
}

void CPartialDownload::Discard() const {
    std::error_code ec;
    fs::remove(tw::FsPath(m_sPath), ec);
    fs::remove(tw::FsPath(m_sValidatorPath), ec);
}

bool CPartialDownload::Complete() const {
    std::error_code ec;
    fs::rename(tw::FsPath(m_sPath), tw::FsPath(m_sTargetPath), ec);
    fs::remove(tw::FsPath(m_sValidatorPath), ec);
    return !ec;
}
