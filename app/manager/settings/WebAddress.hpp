#pragma once

#include <optional>
#include <string_view>

#include <QUrl>

namespace kelvane {

// The web addresses the settings tab opens with the system's handler.
namespace WebAddress {

// `text` as the address the system would open, only when it is an absolute
// https address with a host; nothing for any other scheme (a file, a
// program's own scheme, plain http) or for text that is no address.
std::optional<QUrl> https(std::string_view text);
// `text` as an address, when it forms one with a scheme.
std::optional<QUrl> any(std::string_view text);
// Hands the address to the system's handler (the web browser); what it
// makes of it is not reported.
void open(const QUrl& address);

}  // namespace WebAddress

}  // namespace kelvane
