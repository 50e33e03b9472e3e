#include "web/PartialDownload.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "StringUtil.h"

namespace fs = std::filesystem;

uint64_t CPartialDownload::Resumable(uint64_t nFileSize, std::string* pValidator) const {
    std::error_code ec;
    const uint64_t kept = fs::is_regular_file(m_sPath, ec) ? fs::file_size(m_sPath, ec) : 0;
    std::ifstream in(m_sValidatorPath, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    *pValidator = tw::Trim(text.str());
    if (ec || kept == 0 || kept >= nFileSize || pValidator->empty() ||
        pValidator->find_first_of("\r\n") != std::string::npos) {
        Discard();
        pValidator->clear();
        return 0;
    }
    return kept;
}

void CPartialDownload::Keep(const std::string& sValidator) const {
    std::error_code ec;
    if (sValidator.empty() || !fs::is_regular_file(m_sPath, ec) ||
        fs::file_size(m_sPath, ec) == 0) {
        Discard();
        return;
    }
    std::ofstream out(m_sValidatorPath, std::ios::binary | std::ios::trunc);
    out << sValidator;
    if (!out.flush())
        Discard();
}

void CPartialDownload::Discard() const {
    std::error_code ec;
    fs::remove(m_sPath, ec);
    fs::remove(m_sValidatorPath, ec);
}

bool CPartialDownload::Complete() const {
    std::error_code ec;
    fs::rename(m_sPath, m_sTargetPath, ec);
    fs::remove(m_sValidatorPath, ec);
    return !ec;
}
