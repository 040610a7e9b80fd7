#include "costs/views/CostAlertEditorModel.h"

#include "costs/aws/CostAlerts.h"

#include <unicode/ucurr.h>

#include <cmath>

namespace tarnwick {

QString CostAlertEditorModel::prefillText(std::optional<double> current) {
    if (!current) {
        return {};
    }
    const bool whole = std::floor(*current) == *current;
    return QString::asprintf(whole ? "%.0f" : "%.2f", *current);
}

QString CostAlertEditorModel::currencySymbol(const std::optional<QString> &currency) {
    const QString code = currency.value_or(QStringLiteral("USD"));
    if (code.size() != 3) {
        return QStringLiteral("$");
    }
    const std::u16string iso = code.toUpper().toStdU16String();
    UErrorCode status = U_ZERO_ERROR;
    UBool isChoice = false;
    int32_t length = 0;
    const UChar *symbol = ucurr_getName(iso.c_str(), "en_US", UCURR_SYMBOL_NAME, &isChoice, &length, &status);
    if (U_FAILURE(status) || symbol == nullptr || length <= 0) {
        return QStringLiteral("$");
    }
    return QString::fromUtf16(symbol, length);
}

CostAlertEditorModel::CostAlertEditorModel(QObject *parent)
    : QObject(parent) {}

void CostAlertEditorModel::setName(const QString &name) {
    name_ = name;
    emit changed();
}

void CostAlertEditorModel::setCurrent(const QVariant &current) {
    bool ok = false;
    const double value = current.toDouble(&ok);
    setCurrentAmount(current.isValid() && !current.isNull() && ok ? std::optional<double>(value) : std::nullopt);
}

void CostAlertEditorModel::setCurrentAmount(std::optional<double> current) {
    current_ = current;
    emit changed();
}

void CostAlertEditorModel::setCurrency(const QString &currency) {
    currency_ = currency.isEmpty() ? std::nullopt : std::optional<QString>(currency);
    emit changed();
}

void CostAlertEditorModel::setText(const QString &text) {
    if (text == text_) {
        return;
    }
    text_ = text;
    emit changed();
}

bool CostAlertEditorModel::canSave() const {
    return CostAlerts::parseAmount(text_).has_value();
}

void CostAlertEditorModel::prefill() {
    text_ = prefillText(current_);
    emit changed();
}

void CostAlertEditorModel::save() {
    if (const std::optional<double> amount = CostAlerts::parseAmount(text_)) {
        emit done(*amount);
    }
}

void CostAlertEditorModel::remove() {
    emit done(QVariant());
}

} // namespace tarnwick

#include "moc_CostAlertEditorModel.cpp"
