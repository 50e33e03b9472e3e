#pragma once
// A download cut off part-way, kept so that the next attempt asks only for the rest. Its bytes
// sit in "<target>.partial", where no package is ever looked for, and the server's validator
// of the first answer (its ETag, else its Last-Modified) in "<target>.partial.validator": the
// rest is asked for with "If-Range", so that a file changed on the server meanwhile comes whole
// instead of two versions being mixed.
#include <cstdint>
#include <string>

class CPartialDownload {
public:
    explicit CPartialDownload(const std::string& sTargetPath)
        : m_sPath(sTargetPath + ".partial"),
          m_sValidatorPath(m_sPath + ".validator"),
          m_sTargetPath(sTargetPath) {}

    const std::string& Path() const { return m_sPath; }
    // The bytes kept and their validator; 0 when nothing can be resumed (none kept, no
    // validator, or not fewer bytes than the file has), and then nothing stays.
    uint64_t Resumable(uint64_t nFileSize, std::string* pValidator) const;
    // A whole file begins to arrive (the part file is emptied already): its validator is
    // noted at once, so that the bytes stay resumable even when the program is killed.
    void Begin(const std::string& sValidator) const;
    // After a cut: the bytes stay for the next attempt when the server named a validator.
    void Keep(const std::string& sValidator) const;
    void Discard() const;
    // The whole file arrived: it takes the target's place.
    bool Complete() const;

private:
    std::string m_sPath;
    std::string m_sValidatorPath;
    std::string m_sTargetPath;
};
