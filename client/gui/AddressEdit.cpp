/*
 * Builds the centred server address field, whose validator admits only digits and dots, and reads
 * its trimmed text as an IPv4 address.
 */
#include "client/gui/AddressEdit.h"

#include <QRegularExpressionValidator>

#include "common/text/InputText.h"

namespace vm {

AddressEdit::AddressEdit(QWidget* parent) : QLineEdit(parent) {
    setAlignment(Qt::AlignCenter);
    // Fifteen characters: four groups of three digits plus three dots.
    setMaxLength(15);
    setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("\\d{0,3}(\\.\\d{0,3}){0,3}")), this));
}

std::optional<std::uint32_t> AddressEdit::Address() const {
    return ParseIPv4(text().trimmed().toStdString());
}

}  // namespace vm
