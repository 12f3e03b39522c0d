#include "manager/settings/WebAddress.hpp"

#include <QDesktopServices>
#include <QString>

namespace kelvane::WebAddress {

namespace {

QUrl parse(std::string_view text) {
    return QUrl(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), QUrl::StrictMode);
}

}  // namespace

std::optional<QUrl> https(std::string_view text) {
    // Checked again with the parser that the system's handler gets, not
    // only where the address was read: a scheme it sees differently must
    // not open.
    const QUrl address = parse(text);
    if (!address.isValid() || address.isRelative() || address.scheme() != QStringLiteral("https") ||
        address.host().isEmpty())
        return std::nullopt;
    return address;
}

std::optional<QUrl> any(std::string_view text) {
    const QUrl address = parse(text);
    if (!address.isValid() || address.isRelative()) return std::nullopt;
    return address;
}

void open(const QUrl& address) {
    QDesktopServices::openUrl(address);
}

}  // namespace kelvane::WebAddress
