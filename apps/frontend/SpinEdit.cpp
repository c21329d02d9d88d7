/*
 * Lets the resolution spin box accept any typed text, turning it into a number through
 * ResolutionValue instead of QSpinBox's own parsing.
 */
#include "SpinEdit.h"

#include "Calc.h"

namespace orvello {

TSpinEdit::TSpinEdit(QWidget* parent) : QSpinBox(parent) {
  setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
}

QValidator::State TSpinEdit::validate(QString&, int&) const { return QValidator::Acceptable; }

int TSpinEdit::valueFromText(const QString& text) const { return ResolutionValue(text); }

}  // namespace orvello
