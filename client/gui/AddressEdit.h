// The server address field of the login window: a dotted IPv4 address, up
// to four parts of up to three digits.
#pragma once

#include <QLineEdit>
#include <cstdint>
#include <optional>

namespace vm {

class AddressEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit AddressEdit(QWidget* parent = nullptr);
    // The address in host byte order; nothing when the field is blank or
    // the address is incomplete.
    std::optional<std::uint32_t> Address() const;
};

}  // namespace vm
