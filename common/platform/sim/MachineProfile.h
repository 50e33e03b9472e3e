#pragma once
// The folder that stands for one PC: where it is, and its machine.json read and checked.
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/sim/FileUtil.h"

#include "platform/SystemInfo.h"

namespace tw::port::sim {

// The environment variable that marks a process the machine started elevated.
inline constexpr const char* kElevatedMark = "TARNWELL_ELEVATED";

class MachineProfile {
public:
    // The profile folder: TARNWELL_MACHINE, else "machine" beside the programs. Empty, with the
    // reason in `problem`, when neither names an existing folder.
    static std::string Locate(const std::string& programDirectory, std::string* problem);

    // Reads and checks machine.json; `problem` names the file, the place and what is wrong.
    bool Load(const std::string& directory, std::string* problem);
    // Checks the text of a machine.json (pure; used by Load). `fileName` names it in messages.
    bool Parse(const std::string& text, const std::string& fileName, std::string* problem);

    const std::string& directory() const { return directory_; }
    std::string PathOf(const std::string& name) const { return directory_ + "/" + name; }
    const nlohmann::json& document() const { return document_; }

    // Reads machine.json again when another program changed it (a driver install by the
    // helper, an update by a setup program); a broken new file leaves the old facts in place.
    // The generation counts the documents read, so that indexes know when to rebuild.
    void Refresh();
    unsigned generation() const { return generation_; }
    // Changes machine.json under the profile's lock: the file is read afresh, changed by
    // `change` (which answers false, with the reason, to leave it alone) and replaced atomically.
    bool Update(const std::function<bool(nlohmann::json&, std::string*)>& change,
                std::string* problem);

    OsVersionInfo OsVersion() const;
    PowerStatus Power() const;
    bool Elevated() const;
    // Extra environment variables of the machine ("environment" object), or null.
    const nlohmann::json* Environment() const;

private:
    std::string directory_;
    nlohmann::json document_ = nlohmann::json::object();
    FileStamp stamp_;
    unsigned generation_ = 0;
};

}  // namespace tw::port::sim
