/*
 * Runs the virtual SMC model inside the test process by installing a callback in the IOKit test
 * hook. Each 80-byte command is copied into a csmc_command, handled by the model, and the reply is
 * copied back out. The control helpers wrap the model's word-list commands, and must() throws on
 * any refusal. writesTo and readsOf count log entries with command=6 or command=5 for one key.
 */
#include "InProcessDevice.hpp"

#include <cstring>
#include <stdexcept>

#include <IOKit/iokit_test_device.h>

#include "DeviceProfile.hpp"
#include "VirtualSmc.hpp"

namespace kelvane::test {

namespace {

// memcpy keeps the raw byte buffers and the struct apart, and the static_assert ties the 80-byte
// arrays to the struct's size. The callback always reports success to the caller.
kern_return_t callDevice(void* context, const uint8_t input[80], uint8_t output[80]) {
    static_assert(sizeof(csmc_command) == 80);
    csmc_command request;
    std::memcpy(&request, input, sizeof request);
    const csmc_command reply = static_cast<vsmc::VirtualSmc*>(context)->handle(request, 0, true);
    std::memcpy(output, &reply, sizeof reply);
    return 0;
}

}  // namespace

InProcessDevice::InProcessDevice(const std::string& profile) {
    auto spec = vsmc::makeProfile(profile);
    // An unknown profile throws before the hook is installed, so no callback is ever left pointing
    // at a missing model.
    if (!spec) throw std::invalid_argument("no device profile " + profile);
    device_ = std::make_unique<vsmc::VirtualSmc>(std::move(*spec));
    kelvane_iokit_install_device(callDevice, device_.get());
}

// The hook is removed in the destructor body, which runs before the device_ member is destroyed,
// so the callback never reaches a freed model.
InProcessDevice::~InProcessDevice() { kelvane_iokit_install_device(nullptr, nullptr); }

nlohmann::json InProcessDevice::ctl(const std::vector<std::string>& words) { return device_->control(words, true); }

nlohmann::json InProcessDevice::must(const std::vector<std::string>& words) {
    nlohmann::json reply = ctl(words);
    if (!reply.value("ok", false)) throw std::runtime_error("device refused: " + reply.dump());
    return reply;
}

nlohmann::json InProcessDevice::fan(int index) { return must({"status"}).at("fans").at(index); }

int InProcessDevice::ftst() { return must({"status"}).at("ftst").get<int>(); }

// The count covers only entries since the model's last log-clear.
size_t InProcessDevice::writesTo(const std::string& key) {
    return must({"log", "command=6", "key=" + key}).at("entries").size();
}

size_t InProcessDevice::readsOf(const std::string& key) {
    return must({"log", "command=5", "key=" + key}).at("entries").size();
}

}  // namespace kelvane::test
