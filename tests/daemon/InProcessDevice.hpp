#pragma once

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kelvane::vsmc {
class VirtualSmc;
}

namespace kelvane::test {

// The virtual SMC device's model, run inside the test process behind the
// IOKit stand-in's test hook: no socket, no model thread, so temperatures and
// fan speeds change only when a test says so.
class InProcessDevice {
public:
    explicit InProcessDevice(const std::string& profile = "mode-keys");
    ~InProcessDevice();
    InProcessDevice(const InProcessDevice&) = delete;
    InProcessDevice& operator=(const InProcessDevice&) = delete;

    // A control command as `kelvane-vsmc ctl` takes it; the reply object.
    nlohmann::json ctl(const std::vector<std::string>& words);
    // ctl that must succeed.
    nlohmann::json must(const std::vector<std::string>& words);

    nlohmann::json fan(int index);  // one entry of "status" fans
    int ftst();
    // Writes to, and reads of, `key` in the command log since the last
    // log-clear.
    size_t writesTo(const std::string& key);
    size_t readsOf(const std::string& key);

private:
    std::unique_ptr<vsmc::VirtualSmc> device_;
};

}  // namespace kelvane::test
